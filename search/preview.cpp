#include "search/preview.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>
#include <string_view>
#include <utility>

#include "adif/fields.h"
#include "adif/line_reader.h"
#include "adif/record_assembler.h"
#include "platform/failure.h"
#include "platform/huge_pages.h"
#include "search/assembly.h"
#include "search/census.h"
#include "search/record_reading.h"
#include "search/run_frame.h"
#include "search/table_pairing.h"

namespace kmv {
namespace {

// Thrown at a poll point when the user confirms the stop.
struct PreviewStopped {};

class PreviewFrame final : public RunFrame {
  public:
    using RunFrame::RunFrame;
    void stopCheck() override {
        if (!host_.breakRequested()) {
            return;
        }
        if (host_.confirmStop()) {
            throw PreviewStopped{};
        }
        host_.clearBreakRequest();
        host_.breakEnabled(true);
    }
};

// Every record's text as the rules read it (copyReadParts), with its call.
// The texts lie one after the other in blocks that never move, so that a
// large log is not copied as it grows.
class ReadRecords {
  public:
    // On huge pages where the system has them: the texts are most of what
    // the preview holds, and are touched once as they are written.
    static constexpr std::size_t kBlockBytes = std::size_t{16} << 20;

    // `whole`: each record kept whole, for the confirmations a kept QSO
    // takes, which may stand anywhere in its duplicates.
    ReadRecords(const Comparison& comparison, bool whole)
        : comparison_(comparison), whole_(whole) {}

    BigVector<std::uint32_t> callIds;  // CallCensus::kNone: no call (readRecordsAfterHeader)

    std::size_t size() const { return starts_.size(); }
    const Comparison& comparison() const { return comparison_; }

    void add(std::string_view raw) {
        if (blocks_.empty() || raw.size() > blocks_.back().room - blocks_.back().used) {
            std::size_t bytes = std::max(kBlockBytes, raw.size());
            char* block = static_cast<char*>(mapHugePages(bytes));
            blocks_.push_back(Block{{block, Unmap{bytes}}, bytes, 0});
        }
        Block& block = blocks_.back();
        starts_.push_back(((blocks_.size() - 1) << kPlaceBits) | block.used);
        if (whole_) {
            raw.copy(block.bytes.get() + block.used, raw.size());
            block.used += raw.size();
        } else {
            block.used += copyReadParts(raw, block.bytes.get() + block.used, comparison_);
        }
    }

    // Fetches from memory where record `r`'s text stands, ahead of text(r).
    void prefetch(std::size_t r) const { __builtin_prefetch(&starts_[r]); }

    // Record `r`'s text: it ends where the next one in its block begins.
    std::string_view text(std::size_t r) const {
        const std::uint64_t start = starts_[r];
        const Block& block = blocks_[start >> kPlaceBits];
        const std::size_t begin = start & kPlaceMask;
        const bool nextHere =
            r + 1 < starts_.size() && (starts_[r + 1] >> kPlaceBits) == (start >> kPlaceBits);
        const std::size_t end = nextHere ? starts_[r + 1] & kPlaceMask : block.used;
        return {block.bytes.get() + begin, end - begin};
    }

  private:
    struct Unmap {
        std::size_t bytes = 0;
        void operator()(char* block) const noexcept { unmapHugePages(block, bytes); }
    };
    struct Block {
        std::unique_ptr<char[], Unmap> bytes;
        std::size_t room = 0;
        std::size_t used = 0;
    };
    // Per record, its block and its place there in one number: half the
    // memory of a view.
    static constexpr unsigned kPlaceBits = 40;
    static constexpr std::uint64_t kPlaceMask = (std::uint64_t{1} << kPlaceBits) - 1;
    Comparison comparison_;
    bool whole_;
    std::vector<Block> blocks_;
    BigVector<std::uint64_t> starts_;
};

// The records as the search's assembly reads them, the calls counted.
void readRecords(RunFrame& frame, const HeaderEnd& header, LineReader& source, CallCensus& census,
                 ReadRecords& out) {
    readRecordsAfterHeader(
        frame, header, source, census, out.callIds,
        [&](std::string_view raw, KeptLineEndList, std::size_t) { out.add(raw); },
        [&] { frame.host().progressPosition(static_cast<std::int64_t>(source.bytesRead())); });
}

// The records of each repeated call, in log order, grouped by call: call c's
// are order[starts[c]] to order[starts[c + 1] - 1].
struct CallGroups {
    std::vector<std::size_t> starts;
    std::vector<std::size_t> order;
};

CallGroups groupByCall(const CallCensus& census, const ReadRecords& records) {
    const std::size_t calls = census.repeatedCount();
    CallGroups groups;
    groups.starts.assign(calls + 1, 0);
    for (std::size_t r = 0; r < records.callIds.size(); ++r) {
        const std::uint32_t index = census.repeatedIndex(records.callIds[r]);
        if (index != CallCensus::kNone) {
            ++groups.starts[index + 1];
        }
    }
    for (std::size_t c = 0; c < calls; ++c) {
        groups.starts[c + 1] += groups.starts[c];
    }
    groups.order.resize(groups.starts[calls]);
    std::vector<std::size_t> next(groups.starts.begin(), groups.starts.end() - 1);
    for (std::size_t r = 0; r < records.callIds.size(); ++r) {
        const std::uint32_t index = census.repeatedIndex(records.callIds[r]);
        if (index != CallCensus::kNone) {
            groups.order[next[index]++] = r;
        }
    }
    return groups;
}

// Where the records of the repeated calls stand in the log, by the groups.
class GroupPlaces final : public QsoPlaces {
  public:
    explicit GroupPlaces(const CallGroups& groups) : groups_(groups) {}
    std::uint64_t placeOf(CallPlace record) const override {
        return groups_.order[groups_.starts[record.call] + record.place];
    }

  private:
    const CallGroups& groups_;
};

// A run of calls whose texts and fields the preview reads into memory of its
// own, to be paired at every window.
struct ReadChunk {
    FieldChunk calls;
    std::vector<std::string_view> texts;
    std::vector<RecordFields> fields;
    std::vector<BadRecords> bad;  // per call
    // The next call whose fields are still to read (see readChunk).
    std::atomic<std::size_t> nextToRead{0};
};

// Takes into `chunk` the calls from `first` on, up to the tuning's records
// (at least one call), to be read by readChunk.
void takeChunk(ReadChunk& chunk, std::size_t first, const CallGroups& groups,
               std::size_t chunkRecords, std::size_t windows) {
    const std::size_t calls = groups.starts.size() - 1;
    std::size_t end = first;
    do {
        ++end;
    } while (end < calls && groups.starts[end + 1] - groups.starts[first] <= chunkRecords);
    FieldChunk& out = chunk.calls;
    out.resize(first, end, windows);
    for (std::size_t c = first; c <= end; ++c) {
        out.starts[c - first] = groups.starts[c] - groups.starts[first];
    }
    chunk.texts.resize(groups.starts[end] - groups.starts[first]);
    chunk.fields.resize(chunk.texts.size());
    chunk.bad.resize(end - first);
    out.texts = chunk.texts;
    out.fields = chunk.fields;
    out.bad = chunk.bad;
    chunk.nextToRead = first;
}

// Reads the fields of the chunk's calls that no thread has taken yet, a few
// calls at a time, and measures them, until none is left: both threads come
// here once their own pairing is done, so that neither waits long for the
// other. Ids of two readers never meet: they are compared within a call,
// which one reader reads whole.
void readChunk(ReadChunk& chunk, const ReadRecords& records, const CallGroups& groups,
               FieldReader& reader, const TablePairing& table, CallMeasurer& room) {
    constexpr std::size_t kCallsPerTurn = 32;
    const std::size_t firstRecord = groups.starts[chunk.calls.firstCall];
    for (;;) {
        const std::size_t first = chunk.nextToRead.fetch_add(kCallsPerTurn);
        if (first >= chunk.calls.endCall) {
            return;
        }
        const std::size_t end = std::min(first + kCallsPerTurn, chunk.calls.endCall);
        // The texts lie scattered over the log's: each is fetched from memory
        // here, all of the turn's at once, rather than one by one as read.
        for (std::size_t k = groups.starts[first]; k < groups.starts[end]; ++k) {
            records.prefetch(groups.order[k]);
        }
        for (std::size_t k = groups.starts[first]; k < groups.starts[end]; ++k) {
            const std::string_view text = records.text(groups.order[k]);
            chunk.texts[k - firstRecord] = text;
            for (std::size_t line = 0; line < text.size(); line += 64) {
                __builtin_prefetch(text.data() + line);
            }
        }
        for (std::size_t c = first; c < end; ++c) {
            const std::size_t begin = groups.starts[c] - firstRecord;
            const std::size_t size = groups.starts[c + 1] - groups.starts[c];
            reader.read({chunk.texts.data() + begin, size}, {chunk.fields.data() + begin, size},
                        chunk.bad[c - chunk.calls.firstCall]);
        }
        table.measure(chunk.calls, first, end, room);
    }
}

// Pairs every repeated call at the table's windows: the run's thread and a
// helper pair a chunk, then both read the next chunk's fields.
void pairAll(RunFrame& frame, const CallCensus& census, const ReadRecords& records,
             TablePairing& table) {
    Host& host = frame.host();
    const std::size_t calls = census.repeatedCount();
    if (calls == 0) {
        return;
    }
    const CallGroups groups = groupByCall(census, records);
    const GroupPlaces places(groups);
    host.status(text::kPreviewPairing);
    host.progressMaximum(static_cast<std::int64_t>(calls));
    host.progressPosition(0);
    const std::size_t chunkRecords = frame.tuning().previewChunkRecords;
    FieldReader ownFields(records.comparison());
    FieldReader helpedFields(records.comparison());
    ReadChunk chunks[2];
    takeChunk(chunks[0], 0, groups, chunkRecords, table.windows());
    table.onBothThreads([&](CallMeasurer& room, bool own) {
        readChunk(chunks[0], records, groups, own ? ownFields : helpedFields, table, room);
    });
    for (std::size_t i = 0;; ++i) {
        ReadChunk& now = chunks[i % 2];
        ReadChunk& after = chunks[(i + 1) % 2];
        const bool more = now.calls.endCall < calls;
        host.progressPosition(static_cast<std::int64_t>(now.calls.firstCall));
        host.pendingEvents();
        frame.stopCheck();
        if (more) {
            takeChunk(after, now.calls.endCall, groups, chunkRecords, table.windows());
        }
        table.pair(now.calls, places, [&](CallMeasurer& room, bool own) {
            if (more) {
                readChunk(after, records, groups, own ? ownFields : helpedFields, table, room);
            }
        });
        if (!more) {
            break;
        }
    }
    table.finish(places);
}

}  // namespace

PreviewWindow previewWindowOf(const WindowSettings& settings) {
    if (settings.noLimit) {
        return std::nullopt;
    }
    return windowUnits(settings.seconds);
}

std::vector<PreviewWindow> previewWindows(std::optional<PreviewWindow> chosen) {
    std::vector<PreviewWindow> windows;
    for (const std::int32_t seconds :
         {10, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 21600, 43200, 86400, 90000}) {
        windows.emplace_back(seconds);
    }
    if (chosen && *chosen && std::find(windows.begin(), windows.end(), *chosen) == windows.end()) {
        const auto at = std::find_if(windows.begin(), windows.end(),
                                     [&](const PreviewWindow& w) { return *w > **chosen; });
        windows.insert(at, *chosen);
    }
    windows.emplace_back(std::nullopt);
    return windows;
}

PreviewResult preview(Host& host, const std::string& path, std::span<const PreviewWindow> windows,
                      const RunTuning& tuning) {
    PreviewRequest request;
    request.windows.assign(windows.begin(), windows.end());
    if (!windows.empty()) {
        request.chosen = windows.front();
    }
    return preview(host, path, request, tuning);
}

void showPreviewEnd(Host& host, const PreviewResult& result) {
    switch (result.outcome) {
        case Outcome::NoSource:
        case Outcome::MissingHeader:
            host.message(MessageKind::Error, result.message);
            break;
        case Outcome::Failed:
            host.message(MessageKind::Failure, result.message);
            break;
        case Outcome::Stopped:
        case Outcome::Completed:
            break;
    }
}

PreviewResult preview(Host& host, const std::string& path, const PreviewRequest& request,
                      const RunTuning& tuning) {
    PreviewResult result;
    if (!sourceSet(path)) {
        result.outcome = Outcome::NoSource;
        result.message = text::kNoSource;
        return result;
    }
    PreviewFrame frame(host, tuning);
    try {
        try {
            host.clearBreakRequest();
            host.breakEnabled(true);
            host.status(text::kPreviewReading);
            host.progressPosition(0);
            host.progressMaximum(0);
            host.progressVisible(true);
            LineReader source(tuning.ioBlockBytes);
            source.open(path);
            // One pass does not count the log's lines ahead: the bar follows
            // the bytes read, then the calls paired.
            host.progressMaximum(static_cast<std::int64_t>(source.size()));
            source.betweenBlocks([&frame] { frame.midWork(); });
            const std::optional<HeaderEnd> header = scanHeader(frame, source);
            if (!header) {
                result.outcome = Outcome::MissingHeader;
                result.message = text::kMissingHeader;
                return result;
            }
            CallCensus census;
            ReadRecords records(Comparison::of(request.rule), request.rule.keepConfirmations);
            readRecords(frame, *header, source, census, records);
            census.releaseLookups();
            countQsos(result, records.callIds, census);
            result.logBytes = source.bytesRead();
            TablePairing table(frame, census, request, result);
            pairAll(frame, census, records, table);
            frame.stopCheck();
        } catch (const PreviewStopped&) {
            result = PreviewResult{};
            result.outcome = Outcome::Stopped;
            return result;
        } catch (const std::bad_alloc&) {
            throw Failure("Unable to insert a line: out of memory");
        }
    } catch (const Failure& failure) {
        const PreviewResult empty;
        result = empty;
        result.outcome = Outcome::Failed;
        result.message = failure.message();
        return result;
    }
    result.outcome = Outcome::Completed;
    return result;
}

}  // namespace kmv
