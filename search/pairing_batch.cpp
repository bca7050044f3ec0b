#include "search/pairing_batch.h"

#include <cstring>

#include <algorithm>
#include <charconv>
#include <optional>
#include <thread>

#include "adif/line_reader.h"
#include "platform/files.h"
#include "search/census.h"
#include "search/host.h"
#include "search/run_frame.h"
#include "search/run_outputs.h"
#include "search/table_pairing.h"

namespace kmv {

void ByteArena::reset(std::size_t capacity) {
    if (capacity <= capacity_ || capacity == 0) {
        return;
    }
    release();
    data_ = static_cast<char*>(mapHugePages(capacity));
    capacity_ = capacity;
}

void ByteArena::touch() {
    for (std::size_t at = 0; at < capacity_; at += 4096) {
        static_cast<volatile char*>(data_)[at] = 0;
    }
}

std::string_view ByteArena::copyAt(std::size_t offset, std::string_view text) {
    char* at = data_ + offset;
    std::memcpy(at, text.data(), text.size());
    return {at, text.size()};
}

void ByteArena::release() {
    unmapHugePages(data_, capacity_);
    data_ = nullptr;
    capacity_ = 0;
}

std::size_t batchEnd(const std::vector<CallShare>& shares, std::size_t first, std::size_t budget) {
    const std::size_t total = shares.size();
    if (first >= total) {
        return first;
    }
    std::size_t last = first;
    std::uint64_t bytes = 0;
    do {
        bytes += shares[last].bytes;
        ++last;
    } while (last < total && bytes + shares[last].bytes <= budget);
    return last;
}

PairingBatches::PairingBatches(const CallCensus& census, const RunTuning& tuning,
                               std::function<void()> midCall, const Comparison& comparison)
    : census_(census),
      tuning_(tuning),
      comparison_(comparison),
      midCall_(std::move(midCall)),
      arenaJob_(tuning.inlineOnly),
      mainFields_(comparison),
      helperFields_(comparison),
      fieldJob_(tuning.inlineOnly) {}

PairingBatches::~PairingBatches() {
    stopReadingFields();
    arenaJob_.wait();
}

void PairingBatches::prepare(const std::vector<CallShare>& shares) {
    std::uint64_t size = 0;
    for (std::size_t i = 0, end = batchEnd(shares, 0, tuning_.pairingBatchBytes); i < end; ++i) {
        size += shares[i].bytes;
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

void PairingBatches::gather(const RepeatIndex& repeats, std::size_t first, std::size_t last,
                            const std::string& path, const FileId& id) {
    // The helper is done with the last batch before its memory is reused.
    stopReadingFields();
    // Each call's texts stand together in the arena, in log order, so that
    // pairing reads them in one sweep; the views go into one list in the
    // same order.
    first_ = first;
    calls_.resize(last - first);
    std::size_t records = 0;
    std::size_t bytes = 0;
    for (std::size_t i = first; i < last; ++i) {
        BatchCall& call = calls_[i - first];
        call.next = records;
        call.place = bytes;
        records += repeats.shares[i].records;
        bytes += repeats.shares[i].bytes;
        call.end = records;
    }
    arenaJob_.wait();
    arena_.reset(bytes);
    records_.resize(records);
    kept_.clear();
    keptNext_ = 0;
    readRecords(repeats, path, id);
    startReadingFields();
}

void PairingBatches::readRecords(const RepeatIndex& repeats, const std::string& path,
                                 const FileId& id) {
    const std::size_t first = first_;
    const std::size_t last = first_ + calls_.size();
    std::size_t nextKept = 0;  // in repeats.keptLines
    constexpr std::size_t kAhead = 8;
    SizedLineReader reader(tuning_.ioBlockBytes);
    if (!reader.openWritten(path, id)) {
        throwWorkFileChanged(path);
    }
    const std::size_t lines = repeats.owners.size();
    for (std::size_t index = 0; index < lines; ++index) {
        if ((index + 1) % kRecordsBetweenPoints == 0) {
            midCall_();
        }
        if (index + kAhead < lines) {
            const std::uint32_t ahead = repeats.owners[index + kAhead];
            if (ahead >= first && ahead < last) {
                __builtin_prefetch(&calls_[ahead - first]);
            }
        }
        // The split wrote every line and kept its length: the lines of other
        // batches' calls are stepped over unread.
        const std::uint32_t owner = repeats.owners[index];
        if (owner < first || owner >= last) {
            if (!reader.skip(repeats.lengths[index])) {
                throwWorkFileChanged(path);
            }
            continue;
        }
        const std::optional<std::string_view> text = reader.read(repeats.lengths[index]);
        if (!text) {
            throwWorkFileChanged(path);
        }
        BatchCall& call = calls_[owner - first];
        while (nextKept < repeats.keptLines.size() && repeats.keptLines[nextKept].first < index) {
            ++nextKept;
        }
        if (nextKept < repeats.keptLines.size() && repeats.keptLines[nextKept].first == index) {
            kept_.emplace_back(call.next, repeats.keptLineEnds(repeats.keptLines[nextKept]));
        }
        records_[call.next++] = arena_.copyAt(call.place, *text);
        call.place += text->size();
    }
    if (!reader.atEnd()) {
        throwWorkFileChanged(path);
    }
    std::sort(kept_.begin(), kept_.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
}

void PairingBatches::startReadingFields() {
    // The helper thread reads the calls' fields ahead, in list order, while
    // the run's thread pairs them and writes the outputs; a chunk that
    // nobody has taken yet when its turn comes is read there.
    const std::size_t calls = calls_.size();
    fields_.resize(records_.size());
    bad_.resize(calls);
    chunkEnds_.clear();
    for (std::size_t c = 0, records = 0; c < calls; ++c) {
        records += calls_[c].end - beginOf(c);
        if (records >= tuning_.fieldChunkRecords || c + 1 == calls) {
            chunkEnds_.push_back(c + 1);
            records = 0;
        }
    }
    const std::size_t chunks = chunkEnds_.size();
    chunkStates_ = std::make_unique<std::atomic<std::uint8_t>[]>(chunks);
    nextToRead_.store(0, std::memory_order_relaxed);
    cancel_.store(false, std::memory_order_relaxed);
    readFailure_ = nullptr;
    chunk_ = 0;
    chunkRead_ = false;
    const std::thread::id runThread = std::this_thread::get_id();
    fieldJob_.start([this, chunks, runThread] {
        if (std::this_thread::get_id() == runThread) {
            // No helper thread: the chunks are left to call(), which stops
            // for the host within them.
            return;
        }
        while (!cancel_.load(std::memory_order_relaxed)) {
            const std::size_t k = nextToRead_.fetch_add(1, std::memory_order_relaxed);
            if (k >= chunks) {
                return;
            }
            try {
                if (!readChunk(helperFields_, k, false)) {
                    return;
                }
            } catch (...) {
                readFailure_ = std::current_exception();
                chunkStates_[k].store(kFailed, std::memory_order_release);
                return;
            }
            chunkStates_[k].store(kRead, std::memory_order_release);
        }
    });
}

void PairingBatches::stopReadingFields() noexcept {
    cancel_.store(true, std::memory_order_relaxed);
    fieldJob_.wait();
}

bool PairingBatches::readChunk(FieldReader& reader, std::size_t chunk, bool onRunThread) {
    for (std::size_t c = chunk == 0 ? 0 : chunkEnds_[chunk - 1]; c < chunkEnds_[chunk]; ++c) {
        const std::size_t begin = beginOf(c);
        const std::size_t count = calls_[c].end - begin;
        if (count <= kRecordsBetweenPoints) {
            reader.read({records_.data() + begin, count}, {fields_.data() + begin, count}, bad_[c]);
            continue;
        }
        // A large call is read a slice at a time, with a stop between slices:
        // one reader gives the same ids to a slice as to the whole.
        BadRecords& bad = bad_[c];
        bad.clear();
        BadRecords slice;
        for (std::size_t from = 0; from < count; from += kRecordsBetweenPoints) {
            if (from > 0) {
                if (onRunThread) {
                    midCall_();
                } else if (cancel_.load(std::memory_order_relaxed)) {
                    return false;
                }
            }
            const std::size_t size = std::min(kRecordsBetweenPoints, count - from);
            reader.read({records_.data() + begin + from, size},
                        {fields_.data() + begin + from, size}, slice);
            for (BadFields& b : slice) {
                b.record += static_cast<std::uint32_t>(from);
                bad.push_back(std::move(b));
            }
        }
    }
    return true;
}

void PairingBatches::fieldsOf(std::size_t k) {
    const std::size_t chunks = chunkEnds_.size();
    auto& state = chunkStates_;
    if (state[k].load(std::memory_order_acquire) == kPending) {
        std::size_t unclaimed = k;
        if (nextToRead_.compare_exchange_strong(unclaimed, k + 1)) {
            readChunk(mainFields_, k, true);
            return;
        }
        // The helper is reading it right now: rather than wait, read a later
        // chunk that nobody has taken. A long wait (a large call) stops for
        // the host now and then.
        for (unsigned spins = 0; state[k].load(std::memory_order_acquire) == kPending; ++spins) {
            std::size_t ahead = nextToRead_.load(std::memory_order_relaxed);
            if (ahead < chunks && nextToRead_.compare_exchange_weak(ahead, ahead + 1)) {
                readChunk(mainFields_, ahead, true);
                state[ahead].store(kRead, std::memory_order_release);
            } else if (spins > 64) {
                std::this_thread::yield();
                if (spins % 1024 == 0) {
                    midCall_();
                }
            }
        }
    }
    if (state[k].load(std::memory_order_acquire) == kFailed) {
        std::rethrow_exception(readFailure_);
    }
}

GatheredCall PairingBatches::call(std::size_t call) {
    const std::size_t c = call - first_;
    const std::size_t begin = beginOf(c);
    const std::size_t count = calls_[c].end - begin;
    GatheredCall out;
    out.call = census_.repeatedCall(call);
    out.first = begin;
    out.bad = &bad_[c];
    if (count == 0) {
        return out;
    }
    while (c >= chunkEnds_[chunk_]) {
        ++chunk_;
        chunkRead_ = false;
    }
    if (!chunkRead_) {
        fieldsOf(chunk_);
        chunkRead_ = true;
    }
    out.records = {records_.data() + begin, count};
    out.fields = {fields_.data() + begin, count};
    return out;
}

void PairingBatches::describe(FieldChunk& chunk, std::size_t first, std::size_t end,
                              std::size_t windows) const {
    chunk.resize(first, end, windows);
    for (std::size_t c = first; c <= end; ++c) {
        chunk.starts[c - first] = beginOf(c - first_);
    }
    chunk.texts = {records_.data(), records_.size()};
    chunk.fields = {fields_.data(), fields_.size()};
    chunk.bad = std::span<const BadRecords>(bad_).subspan(first - first_, end - first);
}

KeptLineEndList PairingBatches::keptLineEnds(std::size_t batchPlace) {
    // Kept records come in batch order, so the look-up goes on from the last.
    if (keptNext_ > 0 && kept_[keptNext_ - 1].first >= batchPlace) {
        keptNext_ = 0;
    }
    while (keptNext_ < kept_.size() && kept_[keptNext_].first < batchPlace) {
        ++keptNext_;
    }
    if (keptNext_ == kept_.size() || kept_[keptNext_].first != batchPlace) {
        return {};
    }
    return kept_[keptNext_].second;
}

namespace {

// Where the records of repeated calls stand in the log, by the repeat file's
// tables.
class RepeatPlaces final : public QsoPlaces {
  public:
    explicit RepeatPlaces(const RepeatIndex& repeats) : repeats_(repeats) {}
    std::uint64_t placeOf(CallPlace record) const override {
        return repeats_.recordOf(record.call, record.place);
    }
    void placesOf(std::span<const CallPlace> records, std::span<std::uint64_t> out) const override {
        repeats_.recordsOf(records, out);
    }

  private:
    const RepeatIndex& repeats_;
};

// "Analizing multiple QSOs... [call/total]", built in place: a log of many
// repeated calls shows one per call.
std::string_view pairingStatus(std::string& status, std::size_t call, std::size_t total) {
    char digits[2][24];
    const auto one = std::to_chars(digits[0], digits[0] + 24, call);
    const auto all = std::to_chars(digits[1], digits[1] + 24, total);
    status.assign(text::kPairing);
    status.append(" [").append(digits[0], one.ptr).append("/");
    status.append(digits[1], all.ptr).append("]");
    return status;
}

}  // namespace

std::int32_t pairRepeatedCalls(RunFrame& frame, const RepeatIndex& repeats, PairingBatches& batches,
                               RunOutputs& outputs, const std::string& path, const FileId& id,
                               TablePairing* table, NewLogRule newLog) {
    Host& host = frame.host();
    host.status(text::kPairing);
    const std::size_t total = repeats.shares.size();
    host.progressMaximum(static_cast<std::int64_t>(total));
    std::int32_t duplicates = 0;
    Pairer pairer(frame.tuning().pairingKeyBits, batches.comparison());
    std::string status;
    const RepeatPlaces places(repeats);
    // A report's table pairs the calls just searched on the helper thread,
    // a chunk at a time while it is fresh in the cache, as the search goes
    // on with the next; it lets go of the batch before the next is gathered
    // and, however the run ends, before the batch's memory goes.
    struct LetGo {
        TablePairing* table;
        ~LetGo() {
            if (table != nullptr) {
                table->callOff();
            }
        }
    } letGo{table};
    std::uint64_t batchMark = 0;  // the batch's first record, in the marks' order
    for (std::size_t first = 0; first < total;) {
        const std::size_t last = batchEnd(repeats.shares, first, frame.tuning().pairingBatchBytes);
        batches.gather(repeats, first, last, path, id);
        for (std::size_t i = first; i < last; ++i) {
            host.progressPosition(static_cast<std::int64_t>(i));
            host.status(pairingStatus(status, i + 1, total));
            host.pendingEvents();
            frame.stopCheck();
            const WindowSettings settings = host.windowSettings();
            const GatheredCall call = batches.call(i);
            const WindowTest window = WindowTest::of(settings);
            if (!call.records.empty()) {
                OutputSink output(frame, outputs, duplicates, batches, call, newLog,
                                  batchMark + call.first);
                PairingSink& sink = table != nullptr ? table->searching(i, output) : output;
                try {
                    pairer.pair(call.records, call.call, call.fields, *call.bad, window, sink);
                } catch (const FieldFailure& failure) {
                    throw failure.placed(
                        repeats.recordOf(static_cast<std::uint32_t>(i), failure.record()) + 1,
                        call.call);
                }
            }
            if (table != nullptr) {
                table->searched(i, call.records.size(), window, batches, places);
            }
        }
        if (table != nullptr) {
            table->drain();
        }
        for (std::size_t i = first; i < last; ++i) {
            batchMark += repeats.shares[i].records;
        }
        first = last;
    }
    if (table != nullptr) {
        table->finish(places);
    }
    return duplicates;
}

}  // namespace kmv
