#include "search/census.h"

#include <cstring>
#include <new>

namespace kmv {

namespace {

constexpr std::uint64_t kHashBits = 0xFFFFFFFF00000000ull;

// A call's length before its letters: seven bits a byte, low bits first, so
// that any call below 128 letters takes one byte.
std::size_t lengthBytes(std::size_t length) {
    std::size_t bytes = 1;
    while (length >= 0x80) {
        length >>= 7;
        ++bytes;
    }
    return bytes;
}

// An entry's words: its place in the repeated list, then the call's length
// and letters, padded to a word.
std::size_t entryWords(std::size_t length) {
    return 1 + (lengthBytes(length) + length + 3) / 4;
}

}  // namespace

std::uint64_t CallCensus::hashOf(std::string_view text) {
    // FNV-1a, then a final mix so that the top bits index well.
    std::uint64_t h = 14695981039346656037ull;
    for (const char c : text) {
        h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    h ^= h >> 32;
    h *= 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 29);
}

std::string_view CallCensus::name(std::uint32_t id) const {
    const auto* at = reinterpret_cast<const unsigned char*>(entries_.at(id) + 1);
    std::size_t length = *at & 0x7F;
    for (unsigned shift = 7; *at++ >= 0x80; shift += 7) {
        length |= static_cast<std::size_t>(*at & 0x7F) << shift;
    }
    return {reinterpret_cast<const char*>(at), length};
}

std::size_t CallCensus::slotOf(std::string_view call, std::uint64_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    const std::uint64_t bits = hash & kHashBits;
    for (std::size_t at = home(hash);; at = (at + 1) & mask) {
        const std::uint64_t slot = slots_[at];
        if (slot == 0 ||
            ((slot & kHashBits) == bits && name(static_cast<std::uint32_t>(slot)) == call)) {
            return at;
        }
    }
}

void CallCensus::prefetchName(std::uint64_t hash) const {
    if (slots_.empty()) {
        return;
    }
    const std::size_t mask = slots_.size() - 1;
    const std::uint64_t bits = hash & kHashBits;
    for (std::size_t at = home(hash);; at = (at + 1) & mask) {
        const std::uint64_t slot = slots_[at];
        if (slot == 0) {
            return;
        }
        if ((slot & kHashBits) == bits) {
            __builtin_prefetch(entries_.at(static_cast<std::uint32_t>(slot)));
            return;
        }
    }
}

void CallCensus::grow() {
    std::size_t size = 1024;
    while ((count_ + 1) * 4 > size * 3) {
        size *= 2;
    }
    // A slot keeps 32 bits of the hash, and the index is taken from them.
    if (size > (std::size_t{1} << 32)) {
        throw std::bad_alloc();
    }
    // The old slots go before the new ones are made, and each call is hashed
    // again from its entry: a table that held both for a moment would take
    // half as much again as it holds after, and with many distinct calls the
    // table is the largest thing the run holds.
    slots_ = BigVector<std::uint64_t>();
    slots_.assign(size, 0);
    shift_ = 64 - static_cast<unsigned>(__builtin_ctzll(size));
    const std::size_t mask = size - 1;
    // The calls come in the order first seen, so their slots lie anywhere:
    // each is fetched a few calls ahead of its turn.
    constexpr std::size_t kAhead = 16;
    std::uint64_t ahead[kAhead];
    std::size_t seen = 0;
    auto place = [&](std::uint64_t slot) {
        std::size_t at = home(slot);
        while (slots_[at] != 0) {
            at = (at + 1) & mask;
        }
        slots_[at] = slot;
    };
    entries_.forEach([&](std::uint32_t id) {
        const std::string_view call = name(id);
        const std::uint64_t slot = (hashOf(call) & kHashBits) | id;
        __builtin_prefetch(&slots_[home(slot)]);
        std::uint64_t& waiting = ahead[seen++ % kAhead];
        if (seen > kAhead) {
            place(waiting);
        }
        waiting = slot;
        return entryWords(call.size());
    });
    for (std::size_t i = seen > kAhead ? seen - kAhead : 0; i < seen; ++i) {
        place(ahead[i % kAhead]);
    }
}

std::uint32_t CallCensus::Entries::append(std::size_t words) {
    for (;;) {
        if (!blocks_.empty()) {
            const std::size_t block = blocks_.size() - 1;
            if (used_[block] + words <= size(block)) {
                const std::size_t id = start(block) + used_[block];
                if (id + words > kNone) {
                    throw std::bad_alloc();  // past what a 32-bit id reaches
                }
                used_[block] += words;
                return static_cast<std::uint32_t>(id);
            }
        }
        const std::size_t block = blocks_.size();
        if (start(block) >= kNone) {
            throw std::bad_alloc();
        }
        blocks_.reserve(block + 1);
        used_.reserve(block + 1);
        std::unique_ptr<std::uint32_t[], Unmap> memory(nullptr, Unmap{size(block)});
        if (words <= size(block)) {
            memory.reset(HugePageAllocator<std::uint32_t>().allocate(size(block)));
        }
        used_.push_back(!memory ? size(block) : block == 0 ? 1 : 0);
        blocks_.push_back(std::move(memory));
    }
}

std::uint32_t CallCensus::append(std::string_view call) {
    const std::size_t lengthSize = lengthBytes(call.size());
    const std::size_t words = entryWords(call.size());
    const std::uint32_t id = entries_.append(words);
    std::uint32_t* entry = entries_.at(id);
    entry[0] = kNone;
    entry[words - 1] = 0;  // the padding
    auto* at = reinterpret_cast<unsigned char*>(entry + 1);
    for (std::size_t length = call.size(); length >= 0x80; length >>= 7) {
        *at++ = static_cast<unsigned char>(length | 0x80);
    }
    *at++ = static_cast<unsigned char>(call.size() >> (7 * (lengthSize - 1)));
    std::memcpy(at, call.data(), call.size());
    return id;
}

std::uint32_t CallCensus::add(std::string_view call, std::uint64_t hash) {
    if ((count_ + 1) * 4 > slots_.size() * 3) {
        grow();
    }
    std::uint64_t& slot = slots_[slotOf(call, hash)];
    if (slot == 0) {
        const std::uint32_t id = append(call);
        slot = (hash & kHashBits) | id;
        ++count_;
        return id;
    }
    const auto id = static_cast<std::uint32_t>(slot);
    std::uint32_t& repeated = *entries_.at(id);
    if (repeated == kNone) {
        const auto index = static_cast<std::uint32_t>(repeatedOrder_.size());
        repeatedOrder_.push_back(id);
        repeated = index;
    }
    return id;
}

CallCensus::Entry CallCensus::lookup(std::string_view call) const {
    if (slots_.empty()) {
        return {};
    }
    const std::uint64_t slot = slots_[slotOf(call, hashOf(call))];
    if (slot == 0) {
        return {};
    }
    const auto id = static_cast<std::uint32_t>(slot);
    return {id, *entries_.at(id)};
}

std::vector<std::string> CallCensus::uniqueCalls() const {
    std::vector<std::string> out;
    out.reserve(uniqueCount());
    entries_.forEach([&](std::uint32_t id) {
        const std::string_view call = name(id);
        if (*entries_.at(id) == kNone) {
            out.emplace_back(call);
        }
        return entryWords(call.size());
    });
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
