// The pairing batches: the records of repeated calls pulled from the repeat
// file a batch of calls at a time, grouped by call in memory of their own,
// with their fields read ahead on a helper thread while pairing works
// through the batch's calls in list order.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "adif/line_end.h"
#include "platform/background.h"
#include "platform/huge_pages.h"
#include "search/host.h"
#include "search/pairing.h"
#include "search/split.h"

namespace kmv {

class CallCensus;
class DupeMarks;
class KeptConfirmations;

// What the new log does apart from leaving the duplicates out: with `marks`
// it keeps them, marked, and is written in a later pass; with
// `confirmations` the kept QSOs take their duplicates' better confirmations.
struct NewLogRule {
    DupeMarks* marks = nullptr;
    KeptConfirmations* confirmations = nullptr;
};
struct FieldChunk;
struct FileId;
class RunFrame;
struct RunOutputs;
class TablePairing;

// Memory for one batch's texts, kept from batch to batch, on huge pages,
// which saves most of the page faults of filling it.
class ByteArena {
  public:
    ByteArena() = default;
    ~ByteArena() { release(); }
    ByteArena(const ByteArena&) = delete;
    ByteArena& operator=(const ByteArena&) = delete;

    // Makes room for `capacity` bytes; what the arena held is lost.
    void reset(std::size_t capacity);
    // Faults every page in, so that filling the arena later costs no faults.
    void touch();
    // Copies `text` to `offset`, which the caller keeps within the capacity.
    std::string_view copyAt(std::size_t offset, std::string_view text);

  private:
    void release();
    char* data_ = nullptr;
    std::size_t capacity_ = 0;
};

// The calls of a batch: from `first` on, in list order, whose records fit the
// budget (a call larger than the budget is a batch of its own). Gives the end.
std::size_t batchEnd(const std::vector<CallShare>& shares, std::size_t first, std::size_t budget);

// One repeated call of the batch in hand, its fields read.
struct GatheredCall {
    std::string_view call;
    std::span<const std::string_view> records;  // in log order
    std::span<const RecordFields> fields;
    const BadRecords* bad = nullptr;
    std::size_t first = 0;  // the records' first place in the batch
};

// One for the run, from the split to the end of pairing. Its two helper jobs
// touch only what this object owns, and the census's names; both have ended
// when it goes, however the run ends.
//
// `midCall` is called on the run's thread once per kRecordsBetweenPoints
// records gathered or read, and while it waits for the helper; it may throw
// to end the run.
class PairingBatches {
  public:
    // `comparison`: the fields the run compares.
    PairingBatches(
        const CallCensus& census, const RunTuning& tuning, std::function<void()> midCall = [] {},
        const Comparison& comparison = {});

    const Comparison& comparison() const { return comparison_; }
    ~PairingBatches();
    PairingBatches(const PairingBatches&) = delete;
    PairingBatches& operator=(const PairingBatches&) = delete;

    // Maps and faults in the first batch's memory on a helper thread, while
    // the split runs: fresh memory is slow to fault in on the run's thread.
    void prepare(const std::vector<CallShare>& shares);

    // Gathers the records of calls [first, last) from the repeat file (at
    // `path`, the file `id`) and sets the helper reading their fields.
    void gather(const RepeatIndex& repeats, std::size_t first, std::size_t last,
                const std::string& path, const FileId& id);

    // Call `call` (its place in the repeated list) of the batch in hand, its
    // fields read by the helper or, when the helper has not taken them yet,
    // here. Calls are taken in list order.
    GatheredCall call(std::size_t call);
    // One past the last call of the batch in hand (its place in the list).
    std::size_t endCall() const { return first_ + calls_.size(); }

    // Calls [first, end) of the batch in hand (places in the repeated list)
    // as a chunk for a table's pairing, once each of them has been taken.
    void describe(FieldChunk& chunk, std::size_t first, std::size_t end, std::size_t windows) const;

    // The line ends kept for a record of the batch (none for most); quickest
    // when asked for in increasing places, as pairing does within a call.
    KeptLineEndList keptLineEnds(std::size_t batchPlace);

  private:
    // Where each call of the batch stands: its next record's place in
    // `records_` and the end of its share (where the next call's begins),
    // and where its next text goes in the arena.
    struct BatchCall {
        std::size_t next = 0;
        std::size_t end = 0;
        std::size_t place = 0;
    };
    std::size_t beginOf(std::size_t c) const { return c == 0 ? 0 : calls_[c - 1].end; }
    void readRecords(const RepeatIndex& repeats, const std::string& path, const FileId& id);
    void startReadingFields();
    void stopReadingFields() noexcept;
    // False when the helper was cancelled part-way (on the helper's thread).
    bool readChunk(FieldReader& reader, std::size_t chunk, bool onRunThread);
    void fieldsOf(std::size_t chunk);

    const CallCensus& census_;
    const RunTuning tuning_;  // a copy: the caller's may be a temporary
    const Comparison comparison_;
    const std::function<void()> midCall_;
    std::size_t first_ = 0;  // the batch's first call, in the repeated list
    std::vector<BatchCall> calls_;
    BigVector<std::string_view> records_;
    // The kept line ends of the batch's records that have any, by place.
    std::vector<std::pair<std::size_t, KeptLineEndList>> kept_;
    std::size_t keptNext_ = 0;
    ByteArena arena_;
    BackgroundJob arenaJob_;

    // The field read-ahead: calls are read in chunks of a few hundred
    // records (RunTuning), each chunk whole by one thread; ids are only
    // compared within a call.
    enum : std::uint8_t { kPending, kRead, kFailed };
    BigVector<RecordFields> fields_;  // per record of the batch
    std::vector<BadRecords> bad_;     // per call of the batch
    std::vector<std::size_t> chunkEnds_;
    std::unique_ptr<std::atomic<std::uint8_t>[]> chunkStates_;
    std::atomic<std::size_t> nextToRead_{0};
    std::atomic<bool> cancel_{false};
    std::exception_ptr readFailure_;  // what ended the helper (memory), at a kFailed chunk
    std::size_t chunk_ = 0;           // the chunk of the call in hand
    bool chunkRead_ = false;
    FieldReader mainFields_;    // this thread's
    FieldReader helperFields_;  // the helper thread's
    BackgroundJob fieldJob_;
};

// The pairing phase: the repeated calls in list order, gathered a batch at a
// time from the repeat file (at `path`, the file `id`), each paired and its
// outcome written to the outputs. Gives the number of duplicates. A `table`
// (for a report of the run) pairs each batch at its windows too, while its
// fields are at hand. `newLog`: what the new log does with the outcome.
std::int32_t pairRepeatedCalls(RunFrame& frame, const RepeatIndex& repeats, PairingBatches& batches,
                               RunOutputs& outputs, const std::string& path, const FileId& id,
                               TablePairing* table = nullptr, NewLogRule newLog = {});

}  // namespace kmv
