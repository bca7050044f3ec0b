// The line ends kept inside values, per record, for the new log: the record
// file and the repeat file hold each of them as "@@", like the log's own
// "@@", so their kinds are kept here, beside the work files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "adif/line_end.h"

namespace kmv {

// Only what the new log could not tell from the text is kept: every LF and
// CR, and the rare CR LF that an odd number of the log's own "@" precede
// (replacing every "@@" from the left would pair one of them with it). A
// "@@" that is not kept becomes CR LF, so most records take no room at all.
//
// Filled while the log is read and read afterwards, on one thread.
class KeptLineEnds {
  public:
    // `record` is the record's place in the record file; records come in
    // that order. `kept` lists every line end kept in `raw`.
    void add(std::uint64_t record, std::string_view raw, KeptLineEndList kept);

    // The line ends kept for `record` (none for most); valid until add().
    // Quickest when records are asked for in increasing order.
    KeptLineEndList of(std::uint64_t record) const;
    bool empty() const { return records_.empty(); }

  private:
    struct Record {
        std::uint64_t record = 0;
        std::size_t begin = 0;  // its first byte in `coded_`
    };
    std::vector<Record>::const_iterator find(std::uint64_t record) const;

    std::vector<Record> records_;
    std::string coded_;             // the records' lists, one after the other
    mutable std::size_t next_ = 0;  // where the last look-up ended
};

}  // namespace kmv
