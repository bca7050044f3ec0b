/*
 * Splits a log into its header and its records. scanHeader goes first: it reads through the line
 * that holds the end tag and hands on what that line has of the first record. assembleRecords
 * continues from there with the same reader, writes each record as one line and notes its length
 * and kept line ends in the same order.
 */
#include "search/assembly.h"

#include "adif/line_reader.h"
#include "platform/files.h"
#include "search/record_reading.h"
#include "search/run_frame.h"

namespace kmv {

std::optional<HeaderEnd> scanHeader(RunFrame& frame, LineReader& source) {
    do {
        const Line line = source.read();
        frame.host().progressStep();
        frame.host().pendingEvents();
        const std::size_t tag = findEndOfHeader(line.text);
        if (tag != std::string_view::npos) {
            HeaderEnd header;
            // Text after the tag on its line begins the first record.
            const std::size_t next = line.text.find('<', tag + 5);
            // The search starts past the tag's five characters: "<eoh> x<CALL:4>K1AB" carries
            // "<CALL:4>K1AB".
            if (next != std::string_view::npos) {
                header.carried.assign(line.text.substr(next));
                header.carriedEnd = line.end;
            }
            return header;
        }
    } while (!source.atEnd());
    return std::nullopt;
}

AssembledRecords assembleRecords(RunFrame& frame, const HeaderEnd& header, LineReader& source,
                                 OutFile& recordFile, CallCensus& census) {
    AssembledRecords records;
    readRecordsAfterHeader(
        frame, header, source, census, records.callIds,
        [&](std::string_view raw, KeptLineEndList kept, std::size_t record) {
            recordFile.write(raw);
            recordFile.write("\r\n");
            // The CR LF just written is not counted, so the next line begins this length plus two
            // further on.
            records.lengths.push_back(raw.size());
            if (!kept.empty()) {
                records.keptLineEnds.add(record, raw, kept);
            }
        },
        [&] { frame.host().progressStep(); });
    recordFile.close();
    return records;
}

}  // namespace kmv
