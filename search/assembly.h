// The header scan and the record assembly: the log's lines up to "<eoh>" are
// passed over, the lines after it joined into records, each written to the
// record file as one line and its call counted in the census.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "adif/line_end.h"
#include "platform/huge_pages.h"
#include "search/kept_line_ends.h"
#include "search/line_lengths.h"

namespace kmv {

class CallCensus;
class LineReader;
class OutFile;
class RunFrame;

// Where the records begin: the text after "<eoh>" on its line (from the next
// "<" on; empty when there is none), with that line's end.
struct HeaderEnd {
    std::string carried;
    LineEnd carriedEnd = LineEnd::None;
};

// Reads the source's lines until one holds "<eoh>" in any letter case;
// nothing when the source ends first.
std::optional<HeaderEnd> scanHeader(RunFrame& frame, LineReader& source);

// The records as assembled, per line of the record file, in order.
struct AssembledRecords {
    // Its call's id in the census (CallCensus::kNone: the record has no call).
    BigVector<std::uint32_t> callIds;
    LineLengths lengths;  // its text's length, without the line end
    // The line ends kept in its values, for the new log.
    KeptLineEnds keptLineEnds;
};

// Reads the rest of the source into `recordFile` (created empty, and closed
// here with the source) and counts every record's call in `census`, also
// those of a run that ends early.
AssembledRecords assembleRecords(RunFrame& frame, const HeaderEnd& header, LineReader& source,
                                 OutFile& recordFile, CallCensus& census);

}  // namespace kmv
