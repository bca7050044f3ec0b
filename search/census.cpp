#include "search/census.h"

namespace kmv {
namespace {

std::uint64_t hashOf(std::string_view text) {
    // FNV-1a, then a final mix so that the low bits index well.
    std::uint64_t h = 14695981039346656037ull;
    for (const char c : text) {
        h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    h ^= h >> 32;
    h *= 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 29);
}

}  // namespace

std::size_t CallCensus::slotOf(std::string_view call, std::uint64_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const Slot& slot = slots_[at];
        if (slot.id == kNone || (slot.hash == hash && name(slot.id) == call)) {
            return at;
        }
    }
}

void CallCensus::grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot{});
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (slot.id == kNone) {
            continue;
        }
        std::size_t at = slot.hash & mask;
        while (slots_[at].id != kNone) {
            at = (at + 1) & mask;
        }
        slots_[at] = slot;
    }
}

void CallCensus::add(std::string_view call) {
    if ((spans_.size() + 1) * 2 > slots_.size()) {
        grow();
    }
    const std::uint64_t hash = hashOf(call);
    Slot& slot = slots_[slotOf(call, hash)];
    if (slot.id == kNone) {
        slot = Slot{hash, static_cast<std::uint32_t>(spans_.size())};
        spans_.push_back(Span{names_.size(), static_cast<std::uint32_t>(call.size())});
        names_.append(call);
        repeated_.push_back(false);
        repeatedIndex_.push_back(kNone);
        return;
    }
    const std::uint32_t id = slot.id;
    if (!repeated_[id]) {
        repeated_[id] = true;
        repeatedIndex_[id] = static_cast<std::uint32_t>(repeatedOrder_.size());
        repeatedOrder_.push_back(id);
    }
}

std::uint32_t CallCensus::find(std::string_view call) const {
    if (slots_.empty()) {
        return kNone;
    }
    return slots_[slotOf(call, hashOf(call))].id;
}

std::vector<std::string> CallCensus::uniqueCalls() const {
    std::vector<std::string> out;
    out.reserve(uniqueCount());
    for (std::uint32_t id = 0; id < spans_.size(); ++id) {
        if (!repeated_[id]) {
            out.emplace_back(name(id));
        }
    }
    return out;
}

std::vector<std::string> CallCensus::repeatedCalls() const {
    std::vector<std::string> out;
    out.reserve(repeatedOrder_.size());
    for (const std::uint32_t id : repeatedOrder_) {
        out.emplace_back(name(id));
    }
    return out;
}

}  // namespace kmv
