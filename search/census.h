// The call census: which calls occur once and which more than once, in the
// order the run's lists keep them.
#pragma once

#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/huge_pages.h"

namespace kmv {

class CallCensus {
  public:
    static constexpr std::uint32_t kNone = UINT32_MAX;

    // Counts one record of `call` (already upper-cased); gives the call's id.
    // Ids are distinct, follow the order calls are first seen and are never
    // kNone, but they are not consecutive.
    std::uint32_t add(std::string_view call) { return add(call, hashOf(call)); }
    std::uint32_t add(std::string_view call, std::uint64_t hash);

    // The table is large and touched at random: a caller that knows the next
    // calls ahead can have their slots fetched while it does other work, and
    // a little later the names those slots point to.
    static std::uint64_t hashOf(std::string_view call);
    void prefetch(std::uint64_t hash) const {
        if (!slots_.empty()) {
            __builtin_prefetch(&slots_[home(hash)]);
        }
    }
    void prefetchName(std::uint64_t hash) const;

    std::uint32_t find(std::string_view call) const { return lookup(call).id; }

    // A call's id and its place in the repeated-call list (kNone while it has
    // been seen once; both kNone for a call never seen), from one look-up.
    struct Entry {
        std::uint32_t id = kNone;
        std::uint32_t repeatedIndex = kNone;
        bool isUnique() const { return id != kNone && repeatedIndex == kNone; }
    };
    Entry lookup(std::string_view call) const;
    bool isUnique(std::uint32_t id) const { return id != kNone && *entries_.at(id) == kNone; }
    std::size_t uniqueCount() const { return count_ - repeatedOrder_.size(); }

    // Position of the call in the repeated-call list, or kNone.
    std::uint32_t repeatedIndex(std::uint32_t id) const {
        return id == kNone ? kNone : *entries_.at(id);
    }
    std::size_t repeatedCount() const { return repeatedOrder_.size(); }
    std::string_view repeatedCall(std::size_t index) const { return name(repeatedOrder_[index]); }

    // Frees the table that finds calls, once nothing is looked up or added
    // any more; the ids, the lists and the names stay.
    void releaseLookups() { slots_ = BigVector<std::uint64_t>(); }

    std::vector<std::string> uniqueCalls() const;
    std::vector<std::string> repeatedCalls() const;

  private:
    // A log of many distinct calls holds about as many calls as records, so
    // what a call costs here is most of what the run holds per record. Each
    // call is stored once, as an entry: its place in the repeated list (one
    // word), its length (one byte below 128) and its letters, padded to a
    // word. A call's id is the word where its entry begins, so the split
    // reads a record's place in the repeated list from its id alone. For a
    // call of 7 letters the entry is 12 bytes and the table's slot 8.
    //
    // The entries lie in blocks that double in size and never move: the
    // census grows without copying them, so it never holds its names twice.
    class Entries {
      public:
        // The first word of the entry `id`.
        std::uint32_t* at(std::uint32_t id) const {
            const std::size_t block = std::bit_width((std::size_t{id} >> kFirstShift) + 1) - 1;
            return blocks_[block].get() + (id - start(block));
        }
        // Room for an entry of `words` words, after every other; its id.
        std::uint32_t append(std::size_t words);
        // Calls `entry(id)` for each entry in order; it gives the entry's words.
        // (The first block's first word is no entry: no id is 0, the empty slot.)
        template <class F>
        void forEach(F entry) const {
            for (std::size_t block = 0; block < blocks_.size(); ++block) {
                if (!blocks_[block]) {
                    continue;
                }
                for (std::size_t used = block == 0 ? 1 : 0; used < used_[block];) {
                    used += entry(static_cast<std::uint32_t>(start(block) + used));
                }
            }
        }

      private:
        static constexpr unsigned kFirstShift = 10;  // the first block's words, as a power of two
        static std::size_t start(std::size_t block) {
            return ((std::size_t{1} << block) - 1) << kFirstShift;
        }
        static std::size_t size(std::size_t block) {
            return std::size_t{1} << (block + kFirstShift);
        }
        struct Unmap {
            std::size_t words = 0;
            void operator()(std::uint32_t* block) const noexcept {
                HugePageAllocator<std::uint32_t>().deallocate(block, words);
            }
        };
        // A block that no entry fits in (one call longer than the block) is
        // passed over and left out.
        std::vector<std::unique_ptr<std::uint32_t[], Unmap>> blocks_;
        std::vector<std::size_t> used_;  // words of each block taken
    };

    // A table of its own rather than boost::unordered_flat_map: the run has
    // each call's slot fetched ahead of its turn, and a little later the
    // entry it points to, which the library offers no way to do. Fed as the
    // run feeds it (kmv_census_bench, the 10^6 calls of a generated log, CPU
    // time of one pass): 50-55 ms, against 66-68 ms for slots of 32 bytes
    // that kept a copy of each short call.
    //
    // A slot: the high 32 bits of the call's hash, then its id (0: empty).
    // The table's index is the top bits of the hash; a slot whose hash bits
    // differ needs no look at the entry.
    std::size_t home(std::uint64_t hash) const { return hash >> shift_; }
    std::string_view name(std::uint32_t id) const;
    // The slot that holds `call`, or the empty slot where it would go.
    std::size_t slotOf(std::string_view call, std::uint64_t hash) const;
    std::uint32_t append(std::string_view call);
    void grow();

    Entries entries_;                         // in the order first seen
    std::size_t count_ = 0;                   // of calls
    BigVector<std::uint32_t> repeatedOrder_;  // ids, in the order seen the second time
    BigVector<std::uint64_t> slots_;          // open addressing, a power of two
    unsigned shift_ = 64;                     // 64 - log2 of the slot count
};

}  // namespace kmv
