// The call census: which calls occur once and which more than once, in the
// order the run's lists keep them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/huge_pages.h"

namespace kmv {

class CallCensus {
  public:
    static constexpr std::uint32_t kNone = UINT32_MAX;

    // Counts one record of `call` (already upper-cased); gives the call's id.
    std::uint32_t add(std::string_view call) { return add(call, hashOf(call)); }
    std::uint32_t add(std::string_view call, std::uint64_t hash);

    // The table is large and touched at random: a caller that knows the next
    // calls ahead can have their slots fetched while it does other work.
    static std::uint64_t hashOf(std::string_view call);
    void prefetch(std::uint64_t hash) const {
        if (!slots_.empty()) {
            __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
        }
    }

    std::uint32_t find(std::string_view call) const { return lookup(call).id; }

    // A call's id and its place in the repeated-call list (kNone while it has
    // been seen once; both kNone for a call never seen), from one look-up.
    struct Entry {
        std::uint32_t id = kNone;
        std::uint32_t repeatedIndex = kNone;
        bool isUnique() const { return id != kNone && repeatedIndex == kNone; }
    };
    Entry lookup(std::string_view call) const;
    bool isUnique(std::uint32_t id) const { return id != kNone && repeatedIndex_[id] == kNone; }
    std::size_t uniqueCount() const { return spans_.size() - repeatedOrder_.size(); }

    // Position of the call in the repeated-call list, or kNone.
    std::uint32_t repeatedIndex(std::uint32_t id) const {
        return id == kNone ? kNone : repeatedIndex_[id];
    }
    std::size_t repeatedCount() const { return repeatedOrder_.size(); }
    std::string_view repeatedCall(std::size_t index) const { return name(repeatedOrder_[index]); }

    // Frees the table that finds calls, once nothing is looked up or added
    // any more; the ids, the lists and the names stay.
    void releaseLookups() { slots_ = BigVector<Slot>(); }

    std::vector<std::string> uniqueCalls() const;
    std::vector<std::string> repeatedCalls() const;

  private:
    struct Span {
        std::uint64_t offset;
        std::uint32_t length;
    };
    // A table of its own rather than boost::unordered_flat_map: the run has
    // each call's slot fetched ahead of its turn, which the library offers no
    // way to do. Fed as the run feeds it (kmv_census_bench, the 10^6 calls of a
    // generated log, CPU time of one pass): this table 73-78 ms, 96-102 ms
    // without fetching ahead; the library map 84-96 ms. Whole runs of that log
    // took 2-5 % more CPU time with the library map.
    //
    // One cache line holds all a look-up needs for the usual short call.
    static constexpr std::size_t kInline = 15;
    struct Slot {
        std::uint64_t hash = 0;
        std::uint32_t id = kNone;
        std::uint32_t repeatedIndex = kNone;
        std::uint8_t length = 0;  // of the call, when it fits inline
        char name[kInline] = {};
    };

    std::string_view name(std::uint32_t id) const {
        return {names_.data() + spans_[id].offset, spans_[id].length};
    }
    // The slot that holds `call`, or the empty slot where it would go.
    std::size_t slotOf(std::string_view call, std::uint64_t hash) const;
    bool holds(const Slot& slot, std::string_view call, std::uint64_t hash) const;
    void grow();

    BigVector<char> names_;  // every call, one after the other, by id
    BigVector<Span> spans_;  // by id, in the order first seen
    BigVector<std::uint32_t> repeatedIndex_;
    BigVector<std::uint32_t> repeatedOrder_;  // ids, in the order seen the second time
    BigVector<Slot> slots_;                   // open addressing, a power of two
};

}  // namespace kmv
