/*
 * Turns pairing's verdicts on repeated calls into a complete log, in one pass that rereads the
 * record file by its stored lengths and writes each record plain, edited or marked. Pairing
 * numbers records call by call while the file runs in log order, so a cursor per call translates
 * between the two. Marks and edits must be complete before the pass starts.
 */
#include "search/dupe_marks.h"

#include <optional>
#include <vector>

#include "adif/line_reader.h"
#include "output/output_files.h"
#include "platform/files.h"
#include "search/run_frame.h"
#include "search/split.h"

namespace kmv {

DupeMarks::DupeMarks(const RepeatIndex& repeats) {
    std::uint64_t records = 0;
    for (const CallShare& share : repeats.shares) {
        records += share.records;
    }
    // Rounds up to whole words: 65 records take two, none take none.
    bits_.assign((records + 63) / 64, 0);
}

void writeMarkedLog(RunFrame& frame, const RepeatIndex& repeats, const DupeMarks& marks,
                    SizedLineReader& reader, const std::string& path, const FileId& id,
                    OutFile& newLog) {
    Host& host = frame.host();
    const LineLengths& lengths = repeats.recordLengths;
    const std::size_t records = lengths.size();
    host.status(text::kMarking);
    host.progressMaximum(static_cast<std::int64_t>(records));
    host.progressPosition(0);
    if (!reader.openWritten(path, id)) {
        throwWorkFileChanged(path);
    }
    // Per repeated call, the pairing place of its next record: the records
    // of repeated calls come in the repeat file's line order.
    std::vector<std::uint64_t> next(repeats.shares.size());
    // Each call starts where the earlier calls' records end: shares of 2, 3 and 2 give 0, 2 and 5.
    for (std::uint64_t place = 0, call = 0; call < next.size(); ++call) {
        next[call] = place;
        place += repeats.shares[call].records;
    }
    std::size_t line = 0;  // in the repeat file
    for (std::size_t record = 0; record < records; ++record) {
        frame.stopCheck();
        host.progressStep();
        host.pendingEvents();
        const std::optional<std::string_view> text = reader.read(lengths[record]);
        if (!text) {
            throwWorkFileChanged(path);
        }
        const KeptLineEndList kept = repeats.byRecord.of(record);
        const bool repeated = (repeats.repeatedRecords[record / 64] >> (record % 64)) & 1;
        if (!repeated) {
            writeNewLogEntry(newLog, *text, kept);
            continue;
        }
        // Both counters advance for repeated records only; an extra or missed step would shift the
        // later marks onto wrong records.
        const std::uint64_t place = next[repeats.owners[line++]]++;
        if (marks.test(place)) {
            writeMarkedNewLogEntry(newLog, *text, kept);
        } else {
            writeNewLogEntry(newLog, *text, kept, marks.editsOf(place));
        }
    }
    // Leftover bytes, like a short read, mean the file no longer matches the stored lengths.
    if (!reader.atEnd()) {
        throwWorkFileChanged(path);
    }
    reader.close();
}

}  // namespace kmv
