#include "search/run.h"

#include <cstring>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <exception>
#include <thread>

#include <new>
#include <optional>
#include <span>
#include <utility>

#include "adif/fields.h"
#include "adif/line_reader.h"
#include "adif/record_assembler.h"
#include "output/output_files.h"
#include "platform/background.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/huge_pages.h"
#include "search/census.h"
#include "search/kept_line_ends.h"
#include "search/line_lengths.h"
#include "search/pairing.h"

namespace kmv {
namespace {

// Thrown at a poll point when the user confirms the stop.
struct StopConfirmed {};

struct Paths {
    explicit Paths(const std::string& source)
        : source(source),
          recordFile(recordFilePath(source)),
          repeatFile(repeatFilePath(source)),
          newLog(outputName(source, suffix::kNewLog)),
          pairs(outputName(source, suffix::kPairs)),
          timeSynced(outputName(source, suffix::kTimeSynced)) {}

    std::string source, recordFile, repeatFile, newLog, pairs, timeSynced;
};

[[noreturn]] void throwOutputReplaced(const std::string& path) {
    throw Failure("The output file \"" + path +
                  "\" was removed or replaced while the search was running");
}

// An output that pairing appends to: opened on its first write and kept open
// (buffered) until the run ends. It is opened only while its name still
// stands for the file that the split created.
class Appender {
  public:
    explicit Appender(const std::string& path) : path_(path) {}
    void created(const FileId& id) { id_ = id; }
    const std::string& path() const { return path_; }
    const FileId& id() const { return id_; }
    OutFile& file() {
        if (!file_.isOpen() && !file_.reopen(path_, id_)) {
            throwOutputReplaced(path_);
        }
        return file_;
    }
    OutFile& raw() { return file_; }

  private:
    const std::string& path_;
    FileId id_;
    OutFile file_;
};

// Memory for one pairing batch's texts, kept from batch to batch, on huge
// pages, which saves most of the page faults of filling it.
class ByteArena {
  public:
    ByteArena() = default;
    ~ByteArena() { release(); }
    ByteArena(const ByteArena&) = delete;
    ByteArena& operator=(const ByteArena&) = delete;

    void reset(std::size_t capacity) {
        if (capacity <= capacity_ || capacity == 0) {
            return;
        }
        release();
        data_ = static_cast<char*>(mapHugePages(capacity));
        capacity_ = capacity;
    }
    // Faults every page in, so that filling the arena later costs no faults.
    void touch() {
        for (std::size_t at = 0; at < capacity_; at += 4096) {
            static_cast<volatile char*>(data_)[at] = 0;
        }
    }
    // Copies `text` to `offset`, which the caller keeps within the capacity.
    std::string_view copyAt(std::size_t offset, std::string_view text) {
        char* at = data_ + offset;
        std::memcpy(at, text.data(), text.size());
        return {at, text.size()};
    }

  private:
    void release() {
        unmapHugePages(data_, capacity_);
        data_ = nullptr;
        capacity_ = 0;
    }
    char* data_ = nullptr;
    std::size_t capacity_ = 0;
};

class RunState;

// Writes one call's pairing outcome to the three outputs.
class OutputSink : public PairingSink {
  public:
    // `first`: the records' first place in the pairing batch.
    OutputSink(RunState& run, std::span<const std::string_view> records, std::size_t first)
        : run_(run), records_(records), first_(first) {}
    void poll() override;
    void duplicate(std::size_t reference, std::size_t duplicate,
                   std::string_view referenceTimeOn) override;
    void kept(std::size_t reference) override;

  private:
    RunState& run_;
    std::span<const std::string_view> records_;
    std::size_t first_;
};

class RunState {
  public:
    RunState(Host& host, const RunTuning& tuning, CallCensus& census, bool& uniqueCleared,
             const std::string& source)
        : host_(host),
          tuning_(tuning),
          census_(census),
          uniqueCleared_(uniqueCleared),
          paths_(source),
          newLogAppend_(paths_.newLog),
          pairs_(paths_.pairs),
          timeSynced_(paths_.timeSynced),
          censusJob_(tuning.inlineOnly),
          fieldJob_(tuning.inlineOnly),
          arenaJob_(tuning.inlineOnly) {}

    RunResult run();

    void stopCheck() {
        if (!host_.breakRequested()) {
            return;
        }
        // A user who looks at the files before answering sees everything
        // written so far.
        flushAll();
        if (host_.confirmStop()) {
            throw StopConfirmed{};
        }
        host_.clearBreakRequest();
        host_.breakEnabled(true);
    }

    Appender& newLog() { return newLogAppend_; }
    Appender& pairs() { return pairs_; }
    Appender& timeSynced() { return timeSynced_; }
    void countDuplicate() { ++duplicates_; }
    KeptLineEndList keptLineEnds(std::size_t batchPlace);

  private:
    void refuseOwnFiles() const;
    void holdFolder();
    void checkOutputs() const;
    bool headerScan(std::string& carried, LineEnd& carriedEnd);
    void assembleRecords(const std::string& carried, LineEnd carriedEnd);
    struct CallBatch;
    void queueCensus(std::string_view call);
    void handOverCalls();
    void settleCounting();
    void count(CallBatch& batch) noexcept;
    void countQueuedCalls();
    void countQueuedCallsQuietly() noexcept;
    void split();
    void prepareArena();
    std::size_t batchEnd(std::size_t first) const;
    void pairing();
    void pairBatch(std::size_t first, std::size_t last, std::size_t total);
    std::string_view pairingStatus(std::size_t call, std::size_t total);
    [[noreturn]] void throwWorkFileChanged(const std::string& path) const;
    void flushAll();
    void closeAll();
    void closeAllQuietly() noexcept;
    void letGo() noexcept;

    Host& host_;
    const RunTuning& tuning_;
    CallCensus& census_;
    bool& uniqueCleared_;
    Paths paths_;
    FolderLock folderLock_;

    LineReader source_;
    OutFile recordFile_;
    SizedLineReader recordReader_;
    OutFile newLog_;
    OutFile repeatFile_;
    Appender newLogAppend_;
    Appender pairs_;
    Appender timeSynced_;

    // For each record, in record-file order: its call's id (kNone: no call);
    // from the split on, the call's place in the repeated list (kNone: the
    // call is unique or there is none).
    BigVector<std::uint32_t> recordCalls_;
    // Calls on their way to the census, in record order: one batch fills
    // here while the helper thread counts the one before.
    struct CallBatch {
        std::string names;                 // the calls, one after the other
        std::vector<std::uint32_t> ends;   // where each call ends in `names`
        std::vector<std::size_t> records;  // each call's record
        std::vector<std::uint64_t> hashes;
        std::vector<std::uint32_t> ids;  // the census's answers
        std::exception_ptr failure;      // what ended the counting (memory)
        void clear() {
            names.clear();
            ends.clear();
            records.clear();
        }
    };
    CallBatch filling_;
    CallBatch counting_;
    bool countingStarted_ = false;
    BackgroundJob censusJob_;  // ends before the batches and the census
    // For each line of the repeat file: its call's place in the repeated list.
    BigVector<std::uint32_t> repeatOwner_;
    LineLengths repeatBytes_;  // and its length
    struct RepeatSize {
        std::uint64_t bytes = 0;
        std::uint64_t records = 0;
    };
    std::vector<RepeatSize> repeatSize_;  // per repeated call
    // Where each repeated call of a pairing batch stands: its next record's
    // place in `batchRecords_` and the end of its share, and where its next
    // text goes in the arena.
    struct BatchCall {
        std::size_t next = 0;
        std::size_t end = 0;
        std::size_t place = 0;
    };
    std::vector<BatchCall> batchCalls_;
    BigVector<std::string_view> batchRecords_;
    std::int32_t duplicates_ = 0;
    std::string status_;
    BigVector<RecordFields> batchFields_;  // per record of the batch
    std::vector<BadRecords> batchBad_;     // per call of the batch
    std::vector<std::size_t> chunkEnds_;   // where each chunk of calls ends
    FieldReader mainFields_;               // this thread's
    FieldReader helperFields_;             // the helper thread's
    BackgroundJob fieldJob_;               // ends before what it reads and fills
    ByteArena arena_;
    BackgroundJob arenaJob_;   // prepares the arena meanwhile; ends before it
    LineLengths recordBytes_;  // each record's length, for that and the split
    Pairer pairer_;
    // What the new log needs of the line ends kept in values, by record; for
    // the records of repeated calls that have some, looked up in record order
    // by the split, by repeat-file line and then by place in the pairing
    // batch. This thread's alone.
    KeptLineEnds keptLineEnds_;
    std::vector<std::pair<std::size_t, KeptLineEndList>> keptRepeats_;
    std::vector<std::pair<std::size_t, KeptLineEndList>> batchKept_;
    std::size_t batchKeptNext_ = 0;
};

void OutputSink::poll() {
    run_.stopCheck();
}

void OutputSink::duplicate(std::size_t reference, std::size_t duplicate,
                           std::string_view referenceTimeOn) {
    writePair(run_.pairs().file(), records_[reference], records_[duplicate]);
    run_.countDuplicate();
    writeTimeSynced(run_.timeSynced().file(), referenceTimeOn, records_[duplicate]);
}

void OutputSink::kept(std::size_t reference) {
    writeNewLogEntry(run_.newLog().file(), records_[reference],
                     run_.keptLineEnds(first_ + reference));
}

void RunState::refuseOwnFiles() const {
    for (const std::string* own : {&paths_.recordFile, &paths_.repeatFile, &paths_.newLog,
                                   &paths_.pairs, &paths_.timeSynced}) {
        if (*own == paths_.source || sameFile(*own, paths_.source)) {
            throw Failure("The log \"" + paths_.source + "\" would be overwritten by the file \"" +
                          *own + "\" that the search writes. Rename the log or move it to " +
                          "another folder, then start again.");
        }
    }
}

void RunState::holdFolder() {
    // Runs in one folder would share its work files: a second one ends here,
    // before it touches any file.
    const std::string folder(folderOf(paths_.source));
    if (!folderLock_.acquire(folder)) {
        throw Failure(folder.empty()
                          ? "A search is already running in the current folder"
                          : "A search is already running in the folder \"" + folder + "\"");
    }
}

void RunState::checkOutputs() const {
    // The outputs are written through descriptors held open, which do not
    // notice a removed name: the summary must not name a file that is gone.
    for (const Appender* output : {&newLogAppend_, &pairs_, &timeSynced_}) {
        if (!standsAt(output->path(), output->id())) {
            throwOutputReplaced(output->path());
        }
    }
}

bool RunState::headerScan(std::string& carried, LineEnd& carriedEnd) {
    do {
        const Line line = source_.read();
        host_.progressStep();
        host_.pendingEvents();
        const std::size_t tag = findEndOfHeader(line.text);
        if (tag != std::string_view::npos) {
            // Text after the tag on its line begins the first record.
            const std::size_t next = line.text.find('<', tag + 5);
            if (next != std::string_view::npos) {
                carried.assign(line.text.substr(next));
                carriedEnd = line.end;
            }
            return true;
        }
    } while (!source_.atEnd());
    return false;
}

void RunState::assembleRecords(const std::string& carried, LineEnd carriedEnd) {
    recordFile_.create(paths_.recordFile);
    host_.status(text::kAssembling);
    RecordAssembler assembler;
    auto onRecord = [&](std::string_view raw, KeptLineEndList kept) {
        stopCheck();
        recordFile_.write(raw);
        recordFile_.write("\r\n");
        const auto call = callValue(raw);
        recordCalls_.push_back(CallCensus::kNone);
        recordBytes_.push_back(raw.size());
        if (!kept.empty()) {
            keptLineEnds_.add(recordBytes_.size() - 1, raw, kept);
        }
        if (call) {
            queueCensus(*call);
        }
    };
    if (!carried.empty()) {
        assembler.addLine(carried, carriedEnd, onRecord);
    }
    do {
        const Line line = source_.read();
        host_.progressStep();
        host_.pendingEvents();
        assembler.addLine(line.text, line.end, onRecord);
    } while (!source_.atEnd());
    countQueuedCalls();
    source_.close();
    recordFile_.close();
}

void RunState::queueCensus(std::string_view call) {
    filling_.names.append(call);
    filling_.ends.push_back(static_cast<std::uint32_t>(filling_.names.size()));
    filling_.records.push_back(recordCalls_.size() - 1);
    if (filling_.ends.size() >= tuning_.censusBatchCalls) {
        handOverCalls();
    }
}

void RunState::handOverCalls() {
    // The census counts on the helper thread, a batch behind the records.
    settleCounting();
    std::swap(filling_, counting_);
    filling_.clear();
    countingStarted_ = true;
    censusJob_.start([this] { count(counting_); });
}

void RunState::count(CallBatch& batch) noexcept {
    // Hashes first, so that each call's slot in the census's table can be
    // fetched from memory a few calls ahead of its turn.
    constexpr std::size_t kAhead = 16;
    const std::size_t n = batch.ends.size();
    try {
        batch.hashes.resize(n);
        batch.ids.resize(n);
        auto nameOf = [&](std::size_t j) {
            const std::size_t begin = j == 0 ? 0 : batch.ends[j - 1];
            return std::string_view(batch.names).substr(begin, batch.ends[j] - begin);
        };
        for (std::size_t j = 0; j < n; ++j) {
            batch.hashes[j] = CallCensus::hashOf(nameOf(j));
        }
        for (std::size_t j = 0; j < n; ++j) {
            if (j + kAhead < n) {
                census_.prefetch(batch.hashes[j + kAhead]);
            }
            batch.ids[j] = census_.add(nameOf(j), batch.hashes[j]);
        }
    } catch (...) {
        batch.failure = std::current_exception();
    }
}

void RunState::settleCounting() {
    if (!countingStarted_) {
        return;
    }
    censusJob_.wait();
    countingStarted_ = false;
    if (counting_.failure) {
        std::rethrow_exception(std::exchange(counting_.failure, nullptr));
    }
    for (std::size_t j = 0; j < counting_.ids.size(); ++j) {
        recordCalls_[counting_.records[j]] = counting_.ids[j];
    }
    counting_.clear();
}

void RunState::countQueuedCallsQuietly() noexcept {
    // The call lists keep what the census saw, also when a run ends early.
    try {
        countQueuedCalls();
    } catch (...) {
    }
}

void RunState::countQueuedCalls() {
    // The batch in counting first, then the rest, on this thread.
    settleCounting();
    count(filling_);
    if (filling_.failure) {
        std::rethrow_exception(std::exchange(filling_.failure, nullptr));
    }
    for (std::size_t j = 0; j < filling_.ends.size(); ++j) {
        recordCalls_[filling_.records[j]] = filling_.ids[j];
    }
    filling_.clear();
}

void RunState::split() {
    host_.status(text::kSplitting);
    host_.pendingEvents();
    host_.progressPosition(0);
    host_.progressMaximum(static_cast<std::int64_t>(census_.uniqueCount()));
    host_.progressVisible(true);
    if (fileExists(paths_.repeatFile)) {
        removeFile(paths_.repeatFile);
    }
    if (fileExists(paths_.pairs)) {
        removeFile(paths_.pairs);
    }
    host_.pause(std::chrono::milliseconds(500));
    repeatFile_.create(paths_.repeatFile);
    {
        // Each output is held from here to the end of the run, so that the
        // check before the summary knows it for sure (Appender).
        OutFile& pairs = pairs_.raw();
        pairs.create(paths_.pairs);
        pairs_.created(pairs.id());
        writePairHeader(pairs);
        pairs.close();
        OutFile& synced = timeSynced_.raw();
        synced.create(paths_.timeSynced);
        timeSynced_.created(synced.id());
        writeTimeSyncedHeader(synced);
        synced.close();
    }
    newLog_.create(paths_.newLog);
    newLogAppend_.created(newLog_.id());
    writeNewLogHeader(newLog_);
    if (!recordReader_.openWritten(paths_.recordFile, recordFile_.id())) {
        throwWorkFileChanged(paths_.recordFile);
    }
    // Each record's place in the repeated list, in one tight pass: here the
    // look-ups overlap, which they do not among the split's other work.
    for (std::uint32_t& id : recordCalls_) {
        id = census_.repeatedIndex(id);
    }
    // Nothing is looked up from here on: the table's memory goes before the
    // pairing's first batch takes its own.
    census_.releaseLookups();
    prepareArena();
    const std::size_t records = recordCalls_.size();
    std::size_t record = 0;
    do {
        stopCheck();
        host_.progressStep();
        host_.pendingEvents();
        if (record == records) {
            // An empty record file: the one read finds nothing.
            break;
        }
        // Every record's length is known from the assembly, so its line is
        // not searched for. A record file that does not hold what was written
        // was changed from outside, and is not read any further.
        const std::uint64_t length = recordBytes_[record];
        const std::optional<std::string_view> text = recordReader_.read(length);
        if (!text) {
            throwWorkFileChanged(paths_.recordFile);
        }
        // The census took each record's call from this same text: it is not
        // looked up again.
        const std::size_t index = record++;
        const std::uint32_t owner = recordCalls_[index];
        if (owner == CallCensus::kNone) {
            writeNewLogEntry(newLog_, *text, keptLineEnds_.of(index));
            continue;
        }
        if (const KeptLineEndList kept = keptLineEnds_.of(index); !kept.empty()) {
            keptRepeats_.emplace_back(repeatOwner_.size(), kept);
        }
        repeatFile_.write(*text);
        repeatFile_.write("\r\n");
        repeatOwner_.push_back(owner);
        repeatBytes_.push_back(length);
    } while (record < records);
    if (!recordReader_.atEnd()) {
        throwWorkFileChanged(paths_.recordFile);
    }
    recordReader_.close();
    newLog_.close();
    repeatFile_.close();
    recordCalls_ = BigVector<std::uint32_t>();
    recordBytes_.release();
}

void RunState::prepareArena() {
    // Each repeated call's share of the repeat file, known before the split
    // writes it from the records' calls and lengths.
    repeatSize_.assign(census_.repeatedCount(), RepeatSize{});
    for (std::size_t r = 0; r < recordCalls_.size(); ++r) {
        if (const std::uint32_t owner = recordCalls_[r]; owner != CallCensus::kNone) {
            repeatSize_[owner].bytes += recordBytes_[r];
            ++repeatSize_[owner].records;
        }
    }
    // The first pairing batch's memory is mapped and faulted in on a helper
    // thread while the split runs: fresh memory is slow to fault in here.
    std::uint64_t size = 0;
    for (std::size_t i = 0, end = batchEnd(0); i < end; ++i) {
        size += repeatSize_[i].bytes;
    }
    arenaJob_.start([this, size] {
        try {
            arena_.reset(size);
            arena_.touch();
        } catch (...) {
            // Tried again, and reported, when pairing needs the memory.
        }
    });
}

void RunState::pairing() {
    uniqueCleared_ = true;
    host_.status(text::kPairing);
    const std::size_t total = census_.repeatedCount();
    host_.progressMaximum(static_cast<std::int64_t>(total));
    duplicates_ = 0;
    for (std::size_t first = 0; first < total;) {
        const std::size_t last = batchEnd(first);
        pairBatch(first, last, total);
        first = last;
    }
}

std::size_t RunState::batchEnd(std::size_t first) const {
    // Calls are taken in list order, in batches whose records fit the budget
    // (a call larger than the budget is a batch of its own).
    const std::size_t total = repeatSize_.size();
    if (first >= total) {
        return first;
    }
    std::size_t last = first;
    std::uint64_t bytes = 0;
    do {
        bytes += repeatSize_[last].bytes;
        ++last;
    } while (last < total && bytes + repeatSize_[last].bytes <= tuning_.pairingBatchBytes);
    return last;
}

void RunState::throwWorkFileChanged(const std::string& path) const {
    throw Failure("The work file \"" + path + "\" changed while the search was running");
}

KeptLineEndList RunState::keptLineEnds(std::size_t batchPlace) {
    // Kept records come in batch order, so the look-up goes on from the last.
    if (batchKeptNext_ > 0 && batchKept_[batchKeptNext_ - 1].first >= batchPlace) {
        batchKeptNext_ = 0;
    }
    while (batchKeptNext_ < batchKept_.size() && batchKept_[batchKeptNext_].first < batchPlace) {
        ++batchKeptNext_;
    }
    if (batchKeptNext_ == batchKept_.size() || batchKept_[batchKeptNext_].first != batchPlace) {
        return {};
    }
    return batchKept_[batchKeptNext_].second;
}

std::string_view RunState::pairingStatus(std::size_t call, std::size_t total) {
    // Built in place: a log of many repeated calls shows one per call.
    char digits[2][24];
    const auto one = std::to_chars(digits[0], digits[0] + 24, call);
    const auto all = std::to_chars(digits[1], digits[1] + 24, total);
    status_.assign(text::kPairing);
    status_.append(" [").append(digits[0], one.ptr).append("/");
    status_.append(digits[1], all.ptr).append("]");
    return status_;
}

void RunState::pairBatch(std::size_t first, std::size_t last, std::size_t total) {
    // Gather the batch's records from the repeat file, grouped by call: each
    // call's texts stand together in the arena, in log order, so that pairing
    // reads them in one sweep; the views go into one list in the same order.
    batchCalls_.resize(last - first);
    std::size_t records = 0;
    std::size_t bytes = 0;
    for (std::size_t i = first; i < last; ++i) {
        BatchCall& call = batchCalls_[i - first];
        call.next = records;
        call.place = bytes;
        records += repeatSize_[i].records;
        bytes += repeatSize_[i].bytes;
        call.end = records;
    }
    arenaJob_.wait();
    arena_.reset(bytes);
    batchRecords_.resize(records);
    batchKept_.clear();
    batchKeptNext_ = 0;
    {
        std::size_t nextKept = 0;  // in keptRepeats_
        constexpr std::size_t kAhead = 8;
        SizedLineReader reader;
        if (!reader.openWritten(paths_.repeatFile, repeatFile_.id())) {
            throwWorkFileChanged(paths_.repeatFile);
        }
        const std::size_t lines = repeatOwner_.size();
        for (std::size_t index = 0; index < lines; ++index) {
            if (index + kAhead < lines) {
                const std::uint32_t ahead = repeatOwner_[index + kAhead];
                if (ahead >= first && ahead < last) {
                    __builtin_prefetch(&batchCalls_[ahead - first]);
                }
            }
            // The split wrote every line and kept its length: the lines of
            // other batches' calls are stepped over unread. A work file that
            // changed since then is not read any further.
            const std::uint32_t owner = repeatOwner_[index];
            if (owner < first || owner >= last) {
                if (!reader.skip(repeatBytes_[index])) {
                    throwWorkFileChanged(paths_.repeatFile);
                }
                continue;
            }
            const std::optional<std::string_view> text = reader.read(repeatBytes_[index]);
            if (!text) {
                throwWorkFileChanged(paths_.repeatFile);
            }
            BatchCall& call = batchCalls_[owner - first];
            while (nextKept < keptRepeats_.size() && keptRepeats_[nextKept].first < index) {
                ++nextKept;
            }
            if (nextKept < keptRepeats_.size() && keptRepeats_[nextKept].first == index) {
                batchKept_.emplace_back(call.next, keptRepeats_[nextKept].second);
            }
            batchRecords_[call.next++] = arena_.copyAt(call.place, *text);
            call.place += text->size();
        }
        if (!reader.atEnd()) {
            throwWorkFileChanged(paths_.repeatFile);
        }
        std::sort(batchKept_.begin(), batchKept_.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    // The helper thread reads the calls' fields ahead, in list order, while
    // this thread pairs them and writes the outputs; a call whose fields
    // nobody has taken yet when its turn comes is read here. Each call is
    // read whole by one reader, and ids are only compared within a call.
    const std::size_t calls = last - first;
    batchFields_.resize(records);
    batchBad_.resize(calls);
    auto readCall = [&](FieldReader& reader, std::size_t c) {
        const std::size_t count = repeatSize_[first + c].records;
        const std::size_t begin = batchCalls_[c].end - count;
        reader.read({batchRecords_.data() + begin, count}, census_.repeatedCall(first + c),
                    {batchFields_.data() + begin, count}, batchBad_[c]);
    };
    // Calls are taken in chunks of a few hundred records (RunTuning).
    chunkEnds_.clear();
    for (std::size_t c = 0, records = 0; c < calls; ++c) {
        records += repeatSize_[first + c].records;
        if (records >= tuning_.fieldChunkRecords || c + 1 == calls) {
            chunkEnds_.push_back(c + 1);
            records = 0;
        }
    }
    const std::size_t chunks = chunkEnds_.size();
    auto readChunk = [&](FieldReader& reader, std::size_t k) {
        for (std::size_t c = k == 0 ? 0 : chunkEnds_[k - 1]; c < chunkEnds_[k]; ++c) {
            readCall(reader, c);
        }
    };
    enum : std::uint8_t { kPending, kRead, kFailed };
    const auto state = std::make_unique<std::atomic<std::uint8_t>[]>(chunks);
    std::atomic<std::size_t> nextToRead{0};
    std::atomic<bool> cancel{false};
    std::exception_ptr readFailure;  // what ended the helper (memory), at a kFailed chunk
    fieldJob_.start([&] {
        while (!cancel.load(std::memory_order_relaxed)) {
            const std::size_t k = nextToRead.fetch_add(1, std::memory_order_relaxed);
            if (k >= chunks) {
                return;
            }
            try {
                readChunk(helperFields_, k);
            } catch (...) {
                readFailure = std::current_exception();
                state[k].store(kFailed, std::memory_order_release);
                return;
            }
            state[k].store(kRead, std::memory_order_release);
        }
    });
    // However this loop ends, the helper is done with the batch before the
    // batch's memory is touched again.
    struct Finish {
        std::atomic<bool>& cancel;
        BackgroundJob& job;
        ~Finish() {
            cancel.store(true, std::memory_order_relaxed);
            job.wait();
        }
    } finish{cancel, fieldJob_};
    auto fieldsOf = [&](std::size_t k) {
        if (state[k].load(std::memory_order_acquire) == kPending) {
            std::size_t unclaimed = k;
            if (nextToRead.compare_exchange_strong(unclaimed, k + 1)) {
                readChunk(mainFields_, k);
                return;
            }
            // The helper is reading it right now: rather than wait, read a
            // later chunk that nobody has taken.
            for (int spins = 0; state[k].load(std::memory_order_acquire) == kPending; ++spins) {
                std::size_t ahead = nextToRead.load(std::memory_order_relaxed);
                if (ahead < chunks && nextToRead.compare_exchange_weak(ahead, ahead + 1)) {
                    readChunk(mainFields_, ahead);
                    state[ahead].store(kRead, std::memory_order_release);
                } else if (spins > 64) {
                    std::this_thread::yield();
                }
            }
        }
        if (state[k].load(std::memory_order_acquire) == kFailed) {
            std::rethrow_exception(readFailure);
        }
    };
    std::size_t chunk = 0;
    bool chunkRead = false;
    for (std::size_t i = first; i < last; ++i) {
        host_.progressPosition(static_cast<std::int64_t>(i));
        host_.status(pairingStatus(i + 1, total));
        host_.pendingEvents();
        stopCheck();
        const WindowSettings settings = host_.windowSettings();
        // Every record of the call was read: its share ends where it began.
        const BatchCall& call = batchCalls_[i - first];
        const std::size_t count = repeatSize_[i].records;
        const std::size_t begin = call.end - count;
        if (count == 0) {
            continue;
        }
        while (i - first >= chunkEnds_[chunk]) {
            ++chunk;
            chunkRead = false;
        }
        if (!chunkRead) {
            fieldsOf(chunk);
            chunkRead = true;
        }
        const std::span<const std::string_view> group(batchRecords_.data() + begin, count);
        OutputSink sink(*this, group, begin);
        pairer_.pair(group, {batchFields_.data() + begin, count}, batchBad_[i - first],
                     WindowTest::of(settings), sink);
    }
}

void RunState::flushAll() {
    for (OutFile* file : {&recordFile_, &newLog_, &repeatFile_, &newLogAppend_.raw(), &pairs_.raw(),
                          &timeSynced_.raw()}) {
        if (file->isOpen()) {
            file->flush();
        }
    }
}

void RunState::closeAll() {
    // Every file is closed even when one of them fails; the first failure
    // is the one reported.
    std::optional<Failure> first;
    auto close = [&](auto& file) {
        try {
            file.close();
        } catch (const Failure& e) {
            if (!first) {
                first = e;
            }
        }
    };
    source_.close();
    recordReader_.close();
    close(recordFile_);
    close(newLog_);
    close(repeatFile_);
    close(newLogAppend_.raw());
    close(pairs_.raw());
    close(timeSynced_.raw());
    if (first) {
        throw *first;
    }
}

void RunState::closeAllQuietly() noexcept {
    try {
        closeAll();
    } catch (...) {
    }
}

void RunState::letGo() noexcept {
    // Before the run's last message, which the window shows until the user
    // answers: the folder is free again, and the space of removed work files
    // is given back.
    for (OutFile* file : {&recordFile_, &repeatFile_, &newLog_, &newLogAppend_.raw(), &pairs_.raw(),
                          &timeSynced_.raw()}) {
        file->release();
    }
    folderLock_.release();
}

RunResult RunState::run() {
    RunResult result;
    result.newLogPath = paths_.newLog;
    result.pairPath = paths_.pairs;
    result.timeSyncedPath = paths_.timeSynced;
    try {
        try {
            refuseOwnFiles();
            holdFolder();
            // A huge log (one line of a gigabyte, say) must not shut the
            // host out: between blocks of the count, the header scan and the
            // record assembly the host handles its events and a stop request
            // is seen. A request left from an earlier run is no request for
            // this one.
            host_.clearBreakRequest();
            auto betweenBlocks = [this] {
                host_.pendingEvents();
                stopCheck();
            };
            const std::int64_t lines = countLines(paths_.source, betweenBlocks);
            host_.progressMaximum(lines);
            host_.clearBreakRequest();
            host_.breakEnabled(true);
            source_.open(paths_.source);
            source_.betweenBlocks(betweenBlocks);
            host_.progressVisible(true);
            host_.progressPosition(0);

            std::string carried;
            LineEnd carriedEnd = LineEnd::None;
            if (!headerScan(carried, carriedEnd)) {
                letGo();
                host_.message(MessageKind::Error, text::kMissingHeader);
                source_.close();
                host_.progressVisible(false);
                host_.breakEnabled(false);
                result.outcome = Outcome::MissingHeader;
                result.message = text::kMissingHeader;
                return result;
            }
            assembleRecords(carried, carriedEnd);
            split();
            pairing();
            closeAll();
            checkOutputs();
        } catch (const StopConfirmed&) {
            countQueuedCallsQuietly();
            closeAll();
            host_.progressVisible(false);
            host_.status("");
            host_.breakEnabled(false);
            result.outcome = Outcome::Stopped;
            return result;
        } catch (const std::bad_alloc&) {
            throw Failure("Unable to insert a line: out of memory");
        }
    } catch (const Failure& failure) {
        countQueuedCallsQuietly();
        result.message = failure.message();
        try {
            closeAll();
        } catch (const Failure& late) {
            // A buffered write that failed on the way out happened before the
            // failure that ended the run.
            result.message = late.message();
        }
        closeAllQuietly();
        letGo();
        host_.message(MessageKind::Failure, result.message);
        result.outcome = Outcome::Failed;
        return result;
    }
    host_.progressVisible(false);
    host_.status("");
    host_.breakEnabled(false);
    if (fileExists(paths_.repeatFile)) {
        removeFile(paths_.repeatFile);
    }
    removeFile(paths_.recordFile);
    letGo();
    result.outcome = Outcome::Completed;
    result.duplicates = duplicates_;
    result.message = summaryText(duplicates_, paths_.pairs, paths_.newLog);
    host_.message(MessageKind::Information, result.message);
    return result;
}

}  // namespace

Run::Run(Host& host, RunTuning tuning) : host_(host), tuning_(tuning) {}

Run::~Run() = default;

RunResult Run::start(const std::string& sourcePath) {
    if (!sourceSet(sourcePath)) {
        host_.message(MessageKind::Error, text::kNoSource);
        RunResult result;
        result.outcome = Outcome::NoSource;
        result.message = text::kNoSource;
        return result;
    }
    census_ = std::make_unique<CallCensus>();
    uniqueListCleared_ = false;
    RunState state(host_, tuning_, *census_, uniqueListCleared_, sourcePath);
    return state.run();
}

std::vector<std::string> Run::uniqueCalls() const {
    if (!census_ || uniqueListCleared_) {
        return {};
    }
    return census_->uniqueCalls();
}

std::vector<std::string> Run::repeatedCalls() const {
    return census_ ? census_->repeatedCalls() : std::vector<std::string>{};
}

std::string summaryText(std::int32_t duplicates, std::string_view pairPath,
                        std::string_view newLogPath) {
    std::string out = std::to_string(duplicates);
    out += " duplicates were found.\nDUPE QSOs are saved in ";
    out += pairPath;
    out += " file.\nValid QSOs are saved in ";
    out += newLogPath;
    out += " file.";
    return out;
}

}  // namespace kmv
