// The split: every record of the record file whose call occurs once goes
// straight to the new log, every other record with a call to the repeat file,
// which pairing then reads back one batch of repeated calls at a time.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "adif/line_end.h"
#include "platform/huge_pages.h"
#include "search/assembly.h"
#include "search/kept_line_ends.h"
#include "search/line_lengths.h"

namespace kmv {

class CallCensus;
class OutFile;
class RunFrame;
class SizedLineReader;

// What one repeated call holds of the repeat file.
struct CallShare {
    std::uint64_t bytes = 0;    // its records' texts, line ends not counted
    std::uint64_t records = 0;  // its lines
};

// A record of a repeated call: the call's place in the repeated list, and the
// record's place among the call's records (in log order).
struct CallPlace {
    std::uint32_t call = 0;
    std::uint32_t place = 0;
};

// The repeat file as the split wrote it.
struct RepeatIndex {
    // Per line, in order: its call's place in the repeated list, and its length.
    BigVector<std::uint32_t> owners;
    LineLengths lengths;
    // Per repeated call, in list order.
    std::vector<CallShare> shares;
    // The lines that have line ends kept in their values (few), in line
    // order, each with its record, whose kept line ends `byRecord` holds.
    std::vector<std::pair<std::size_t, std::uint64_t>> keptLines;
    KeptLineEnds byRecord;
    // A bit per record of the record file, set for those of repeated calls:
    // from it a failure finds a record's number in the log, at an eighth of
    // a byte a record.
    BigVector<std::uint64_t> repeatedRecords;
    // Per record of the record file, its length: kept only when the new log
    // is written after pairing, every record in log order.
    LineLengths recordLengths;

    // The place in the record file (0 for the first record) of record
    // `place` (counted from 0) of repeated call `call`. A slow look-up, for
    // the one failure a run raises.
    std::uint64_t recordOf(std::uint32_t call, std::size_t place) const;
    // The same for many records, in one pass over the tables (a report's
    // pairs): out[i] for records[i].
    void recordsOf(std::span<const CallPlace> records, std::span<std::uint64_t> out) const;

    KeptLineEndList keptLineEnds(const std::pair<std::size_t, std::uint64_t>& line) const {
        return byRecord.of(line.second);
    }
};

class Split {
  public:
    // Takes each record's place in the repeated list, and with it each
    // repeated call's share of the repeat file, before a line is written.
    // The census is not looked up afterwards: its table's memory goes.
    Split(AssembledRecords records, CallCensus& census);

    const std::vector<CallShare>& shares() const { return index_.shares; }

    // Routes the lines of the record file (open) to the new log and the
    // repeat file (created); closes all three. The record file's per-record
    // tables go with it. With `keepAll` no record goes to the new log: the
    // record lengths are kept for writing it later.
    RepeatIndex route(RunFrame& frame, SizedLineReader& recordFile, const std::string& recordPath,
                      OutFile& newLog, OutFile& repeatFile, bool keepAll = false);

  private:
    // Per record of the record file: its call's place in the repeated list
    // (CallCensus::kNone: the call is unique or there is none).
    BigVector<std::uint32_t> repeatedPlaces_;
    LineLengths lengths_;
    RepeatIndex index_;
};

}  // namespace kmv
