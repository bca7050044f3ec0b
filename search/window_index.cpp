/*
 * Sorts records into positions and answers range-minimum queries over them. arrange() fixes the
 * positions and tree size that switchOn() and lowest() rely on, so it runs first.
 */
#include "search/window_index.h"

namespace kmv {

void WindowIndex::arrange(std::size_t records) {
    std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
        return a.group != b.group ? a.group < b.group : a.time < b.time;
    });
    at_.assign(records, kNone);
    for (std::size_t p = 0; p < entries_.size(); ++p) {
        at_[entries_[p].record] = static_cast<std::uint32_t>(p);
    }
    size_ = 1;
    while (size_ < entries_.size()) {
        size_ *= 2;
    }
    // Must come last, since the tree is sized from size_.
    switchAllOff();
}

std::uint32_t WindowIndex::lowest(std::uint32_t group, double time, WindowTest window) const {
    const auto [groupBegin, groupEnd] =
        std::equal_range(entries_.begin(), entries_.end(), Entry{group, 0, 0},
                         [](const Entry& a, const Entry& b) { return a.group < b.group; });
    auto within = [&](const Entry& e) {
        return withinWindow(e.time, time, window.units, window.noLimit);
    };
    // Earlier times outside the window form a prefix of the group; when no record is within, both
    // searches stop at the same place and the result is kNone.
    const auto from = std::partition_point(
        groupBegin, groupEnd, [&](const Entry& e) { return e.time < time && !within(e); });
    const auto to = std::partition_point(
        from, groupEnd, [&](const Entry& e) { return e.time < time || within(e); });
    std::uint32_t best = kNone;
    std::size_t l = static_cast<std::size_t>(from - entries_.begin()) + size_;
    std::size_t r = static_cast<std::size_t>(to - entries_.begin()) + size_;
    // With size_ 4 and positions 1 and 2, l is 5 and r is 7: leaves 5 and 6 are taken, then both
    // become 3 and the loop ends.
    for (; l < r; l /= 2, r /= 2) {
        if (l & 1) {
            best = std::min(best, tree_[l++]);
        }
        if (r & 1) {
            best = std::min(best, tree_[--r]);
        }
    }
    return best;
}

}  // namespace kmv
