#include "search/census.h"

#include <cstring>

namespace kmv {
std::uint64_t CallCensus::hashOf(std::string_view text) {
    // FNV-1a, then a final mix so that the low bits index well.
    std::uint64_t h = 14695981039346656037ull;
    for (const char c : text) {
        h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    h ^= h >> 32;
    h *= 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 29);
}

bool CallCensus::holds(const Slot& slot, std::string_view call, std::uint64_t hash) const {
    if (slot.hash != hash) {
        return false;
    }
    if (call.size() <= kInline) {
        return slot.length == call.size() && std::memcmp(slot.name, call.data(), call.size()) == 0;
    }
    return name(slot.id) == call;
}

std::size_t CallCensus::slotOf(std::string_view call, std::uint64_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const Slot& slot = slots_[at];
        if (slot.id == kNone || holds(slot, call, hash)) {
            return at;
        }
    }
}

void CallCensus::grow() {
    auto old = std::move(slots_);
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

std::uint32_t CallCensus::add(std::string_view call, std::uint64_t hash) {
    if ((spans_.size() + 1) * 2 > slots_.size()) {
        grow();
    }
    Slot& slot = slots_[slotOf(call, hash)];
    if (slot.id == kNone) {
        slot.hash = hash;
        slot.id = static_cast<std::uint32_t>(spans_.size());
        slot.repeatedIndex = kNone;
        if (call.size() <= kInline) {
            slot.length = static_cast<std::uint8_t>(call.size());
            std::memcpy(slot.name, call.data(), call.size());
        }
        spans_.push_back(Span{names_.size(), static_cast<std::uint32_t>(call.size())});
        names_.insert(names_.end(), call.begin(), call.end());
        repeatedIndex_.push_back(kNone);
        return slot.id;
    }
    if (slot.repeatedIndex == kNone) {
        const std::uint32_t id = slot.id;
        slot.repeatedIndex = static_cast<std::uint32_t>(repeatedOrder_.size());
        repeatedIndex_[id] = slot.repeatedIndex;
        repeatedOrder_.push_back(id);
    }
    return slot.id;
}

CallCensus::Entry CallCensus::lookup(std::string_view call) const {
    if (slots_.empty()) {
        return {};
    }
    const Slot& slot = slots_[slotOf(call, hashOf(call))];
    return {slot.id, slot.repeatedIndex};
}

std::vector<std::string> CallCensus::uniqueCalls() const {
    std::vector<std::string> out;
    out.reserve(uniqueCount());
    for (std::uint32_t id = 0; id < spans_.size(); ++id) {
        if (repeatedIndex_[id] == kNone) {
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
