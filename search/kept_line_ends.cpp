#include "search/kept_line_ends.h"

#include <algorithm>

namespace kmv {

void KeptLineEnds::add(std::uint64_t record, std::string_view raw, KeptLineEndList kept) {
    const std::size_t begin = coded_.size();
    std::uint64_t storedEnd = 0;    // where the "@@" of the last one kept here ends
    std::uint64_t previousEnd = 0;  // where that of the last one, kept or not, ends
    kept.forEach([&](const KeptLineEnd& line) {
        bool store = line.end != LineEnd::CrLf;
        if (!store) {
            // The run of "@" before it: counting back to the previous line
            // end is enough, since that one was either kept here (nothing
            // before it pairs across) or paired right (an even run before it).
            std::uint64_t run = 0;
            while (line.at - run > previousEnd && raw[line.at - run - 1] == '@') {
                ++run;
            }
            store = run % 2 != 0;
        }
        if (store) {
            KeptLineEndList::append(coded_, storedEnd, line);
        }
        previousEnd = line.at + 2;
    });
    if (coded_.size() > begin) {
        records_.push_back({record, begin});
    }
}

std::vector<KeptLineEnds::Record>::const_iterator KeptLineEnds::find(std::uint64_t record) const {
    // The split asks for every record in turn: going on from the last answer
    // costs a comparison or two, where a search would cost a dozen misses.
    if (next_ > records_.size() || (next_ > 0 && records_[next_ - 1].record >= record)) {
        next_ = 0;
    }
    auto it = records_.begin() + static_cast<std::ptrdiff_t>(next_);
    for (int steps = 0; it != records_.end() && it->record < record; ++it, ++steps) {
        if (steps == 8) {
            it =
                std::lower_bound(it, records_.end(), record,
                                 [](const Record& r, std::uint64_t key) { return r.record < key; });
            break;
        }
    }
    next_ = static_cast<std::size_t>(it - records_.begin());
    return it != records_.end() && it->record == record ? it : records_.end();
}

KeptLineEndList KeptLineEnds::of(std::uint64_t record) const {
    const auto it = find(record);
    if (it == records_.end()) {
        return {};
    }
    const std::size_t end = it + 1 == records_.end() ? coded_.size() : (it + 1)->begin;
    return KeptLineEndList(std::string_view(coded_).substr(it->begin, end - it->begin));
}

}  // namespace kmv
