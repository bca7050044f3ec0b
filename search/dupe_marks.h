// A new log that keeps every QSO: pairing notes which records of repeated
// calls are duplicates, then one pass over the record file writes every
// record in log order, each duplicate marked.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "adif/confirmations.h"

#include "platform/huge_pages.h"

namespace kmv {

struct FileId;
class OutFile;
class RunFrame;
class SizedLineReader;
struct RepeatIndex;

// A bit per record of a repeated call, in the order pairing takes them: the
// calls in list order, each call's records in log order.
class DupeMarks {
  public:
    explicit DupeMarks(const RepeatIndex& repeats);
    void set(std::uint64_t place) { bits_[place / 64] |= std::uint64_t{1} << (place % 64); }
    bool test(std::uint64_t place) const { return (bits_[place / 64] >> (place % 64)) & 1; }
    // The kept record at `place` is written with `edits` (its duplicates'
    // confirmations).
    void edit(std::uint64_t place, std::span<const RecordEdit> edits) {
        edits_[place].assign(edits.begin(), edits.end());
    }
    std::span<const RecordEdit> editsOf(std::uint64_t place) const {
        if (edits_.empty()) {
            return {};
        }
        const auto found = edits_.find(place);
        return found == edits_.end() ? std::span<const RecordEdit>{} : found->second;
    }

  private:
    BigVector<std::uint64_t> bits_;
    std::unordered_map<std::uint64_t, std::vector<RecordEdit>> edits_;  // the few that change
};

// Writes every record of the record file (at `path`, the file `id`, whose
// record lengths `repeats` kept) to `newLog` in log order, as the new log
// writes a record, the duplicates marked. Reads through `reader`, which it
// leaves closed.
void writeMarkedLog(RunFrame& frame, const RepeatIndex& repeats, const DupeMarks& marks,
                    SizedLineReader& reader, const std::string& path, const FileId& id,
                    OutFile& newLog);

}  // namespace kmv
