// The lowest index among the records switched on, of one group, whose QSO
// time lies within the window around a given time. Records stand sorted by
// group and time: the window's records of a group are one run of positions,
// found by binary search (the window test is monotonic in the gap), and a
// tree of minima over the positions answers for the run.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "search/comparison.h"

namespace kmv {

class WindowIndex {
  public:
    static constexpr std::uint32_t kNone = UINT32_MAX;

    // `groupOf(i)` is record i's group, or kNone to leave the record out.
    // Every record starts switched off.
    template <class GroupOf>
    void layout(std::span<const RecordFields> f, GroupOf groupOf) {
        entries_.clear();
        for (std::size_t i = 0; i < f.size(); ++i) {
            if (const std::uint32_t group = groupOf(i); group != kNone) {
                entries_.push_back(Entry{group, static_cast<std::uint32_t>(i), f[i].time});
            }
        }
        arrange(f.size());
    }

    void switchAllOff() { tree_.assign(2 * size_, kNone); }

    void switchOn(std::uint32_t record) {
        if (at_[record] == kNone) {
            return;
        }
        for (std::size_t p = at_[record] + size_; p > 0 && record < tree_[p]; p /= 2) {
            tree_[p] = record;
        }
    }

    // kNone when there is none. The test's gap is the same whichever time
    // is taken as the reference's.
    std::uint32_t lowest(std::uint32_t group, double time, WindowTest window) const;

  private:
    struct Entry {
        std::uint32_t group;
        std::uint32_t record;
        double time;
    };
    // Sorts the entries and builds the tree, all switched off.
    void arrange(std::size_t records);

    std::vector<Entry> entries_;
    std::vector<std::uint32_t> at_;    // each record's position, or kNone
    std::vector<std::uint32_t> tree_;  // minima; the positions' leaves from size_ on
    std::size_t size_ = 1;
};

}  // namespace kmv
