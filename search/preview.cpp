#include "search/preview.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "adif/fields.h"
#include "adif/line_reader.h"
#include "adif/record_assembler.h"
#include "platform/background.h"
#include "platform/failure.h"
#include "platform/huge_pages.h"
#include "search/assembly.h"
#include "search/census.h"
#include "search/census_feed.h"
#include "search/comparison.h"
#include "search/pairing.h"
#include "search/run_frame.h"

namespace kmv {
namespace {

constexpr double kSecondsPerDay = 86400;

// The histogram's bin of a gap of `days`, counted in whole seconds as the
// QSO times are.
std::size_t gapBin(double days) {
    const std::int64_t seconds = std::llround(std::abs(days) * kSecondsPerDay);
    return static_cast<std::size_t>(
        std::lower_bound(kGapBounds.begin(), kGapBounds.end(), seconds) - kGapBounds.begin());
}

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

    BigVector<std::uint32_t> callIds;  // CallCensus::kNone: no call

    std::size_t size() const { return starts_.size(); }

    void add(std::string_view raw) {
        if (blocks_.empty() || raw.size() > blocks_.back().room - blocks_.back().used) {
            std::size_t bytes = std::max(kBlockBytes, raw.size());
            char* block = static_cast<char*>(mapHugePages(bytes));
            blocks_.push_back(Block{{block, Unmap{bytes}}, bytes, 0});
        }
        Block& block = blocks_.back();
        starts_.push_back(((blocks_.size() - 1) << kPlaceBits) | block.used);
        block.used += copyReadParts(raw, block.bytes.get() + block.used);
        callIds.push_back(CallCensus::kNone);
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
    std::vector<Block> blocks_;
    BigVector<std::uint64_t> starts_;
};

// The records as the search's assembly reads them, the calls counted.
void readRecords(RunFrame& frame, const HeaderEnd& header, LineReader& source, CallCensus& census,
                 ReadRecords& out) {
    Host& host = frame.host();
    // The calls are counted on a helper thread, as the search counts them.
    CensusFeed feed(census, out.callIds, frame.tuning());
    RecordAssembler assembler;
    auto onRecord = [&](std::string_view raw, KeptLineEndList) {
        frame.stopCheck();
        const std::size_t record = out.callIds.size();
        std::optional<std::string> call;
        try {
            call = callValue(raw);
        } catch (const Failure& failure) {
            throw Failure(
                withFieldPlace(failure.message(), lengthField(kCallTag), record + 1, std::nullopt));
        }
        out.add(raw);
        if (call) {
            feed.add(*call, record);
        }
    };
    try {
        if (!header.carried.empty()) {
            assembler.addLine(header.carried, header.carriedEnd, onRecord);
        }
        do {
            const Line line = source.read();
            host.progressPosition(static_cast<std::int64_t>(source.bytesRead()));
            host.pendingEvents();
            assembler.addLine(line.text, line.end, onRecord);
        } while (!source.atEnd());
        feed.finish();
    } catch (...) {
        feed.finishQuietly();
        throw;
    }
    source.close();
}

WindowTest testOf(const PreviewWindow& window) {
    WindowSettings settings;
    if (window) {
        settings.seconds = std::to_string(*window);
    } else {
        settings.noLimit = true;
    }
    return WindowTest::of(settings);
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

// The fields of a run of calls, read once and paired at every window.
struct FieldChunk {
    std::size_t firstCall = 0;
    std::size_t endCall = 0;
    std::size_t firstRecord = 0;  // in CallGroups::order
    std::vector<std::string_view> texts;
    std::vector<RecordFields> fields;
    std::vector<BadRecords> bad;  // per call
    // Per call, the smallest gap between two of its records that agree on
    // the compared fields (infinite when none do): no window up to it finds
    // a duplicate, so those windows pass the call by. Minus infinity when a
    // field fails (every window meets the call, as a search may fail there)
    // and for a long call.
    std::vector<long double> closest;
    // Per call (sound, with a finite closest gap) and window of the table,
    // the first window that holds as many pairs of its records that agree on
    // the compared fields. Such windows find the same duplicates: the pairs
    // within the smaller are within the larger.
    // Not kept (0 windows) for a table too long for its bytes.
    static constexpr std::size_t kMostWindows = 256;
    std::size_t windows = 0;
    std::vector<std::uint8_t> sameAs;
    // The next call whose fields are still to read (see readChunk).
    std::atomic<std::size_t> nextToRead{0};
};

constexpr long double kInfinity = std::numeric_limits<long double>::infinity();

// The smallest gap between two of the records that agree on the compared
// fields, as withinWindow measures it.
long double closestGap(std::span<const RecordFields> fields,
                       std::vector<std::pair<std::uint32_t, double>>& keyed) {
    keyed.clear();
    for (const RecordFields& f : fields) {
        keyed.emplace_back(agreeing(f, kCompared), f.time);
    }
    std::sort(keyed.begin(), keyed.end());
    long double closest = kInfinity;
    for (std::size_t k = 1; k < keyed.size(); ++k) {
        if (keyed[k].first == keyed[k - 1].first) {
            closest = std::min(closest, static_cast<long double>(keyed[k].second) -
                                            static_cast<long double>(keyed[k - 1].second));
        }
    }
    return closest;
}

// Calls up to this many records have their gaps and windows compared.
constexpr std::size_t kSameWindowsRecords = 4096;

// Per window, the first window that holds as many pairs of the records in
// `keyed` (sorted by key and time) that agree (FieldChunk::sameAs).
void findSameWindows(std::span<const std::pair<std::uint32_t, double>> keyed,
                     const std::vector<WindowTest>& tests, std::vector<std::uint64_t>& within,
                     std::span<std::uint8_t> out) {
    within.resize(tests.size());
    for (std::size_t w = 0; w < tests.size(); ++w) {
        const long double length = windowLength(tests[w].units);
        std::uint64_t pairs = 0;
        std::size_t low = 0;
        for (std::size_t j = 0; j < keyed.size(); ++j) {
            if (j > 0 && keyed[j].first != keyed[j - 1].first) {
                low = j;
            }
            while (!tests[w].noLimit && low < j &&
                   static_cast<long double>(keyed[j].second) -
                           static_cast<long double>(keyed[low].second) >=
                       length) {
                ++low;
            }
            pairs += j - low;
        }
        within[w] = pairs;
        out[w] = static_cast<std::uint8_t>(w);
        for (std::size_t v = 0; v < w; ++v) {
            if (within[v] == pairs) {
                out[w] = static_cast<std::uint8_t>(v);
                break;
            }
        }
    }
}

// Whether a window can find a duplicate among records whose closest gap is
// `closest`.
bool mayFindDuplicates(const WindowTest& test, long double closest) {
    return test.noLimit ? closest != kInfinity : closest < windowLength(test.units);
}

// Counts the duplicates; on the run's thread it also stops for the host as
// the search would.
class CountingSink : public PairingSink {
  public:
    explicit CountingSink(RunFrame* frame) : frame_(frame) {}
    void poll() override {
        if (frame_ != nullptr) {
            frame_->stopCheck();
        }
    }
    void midCall() override {
        if (frame_ != nullptr) {
            frame_->midWork();
        }
    }
    void duplicate(std::size_t, std::size_t, std::string_view) override { ++duplicates; }
    void kept(std::size_t) override {}

    std::int32_t duplicates = 0;

  private:
    RunFrame* frame_;
};

static_assert(kComparedFields[0].tag == "<BAND:" && kComparedFields[1].tag == "<MODE:",
              "the tallies count bands and modes");

// The chosen window's duplicates as the pair file lists them: in the order
// the sink hears of them, each with the QSO it repeats. Their fields are taken
// from the call's texts while it is paired.
class ChosenPairs final : public CountingSink {
  public:
    ChosenPairs(RunFrame* frame, std::size_t listed) : CountingSink(frame), listed_(listed) {}

    // The call about to be paired: its texts and fields, and its records'
    // places in the log (0-based), all in the call's order.
    void call(std::span<const std::string_view> texts, std::span<const RecordFields> fields,
              const std::size_t* places) {
        texts_ = texts;
        fields_ = fields;
        places_ = places;
    }

    void duplicate(std::size_t reference, std::size_t duplicate, std::string_view) override {
        ++duplicates;
        ++total;
        const std::string_view text = texts_[duplicate];
        for (std::size_t k = 0; k < tallies_.size(); ++k) {
            const ComparedField& field = kComparedFields[k];
            // It agreed with its kept QSO, so the field converts.
            field.read(text, field.tag, findNoCase(text, field.tag), value_);
            ++tallies_[k][value_];
        }
        if (pairs.size() < listed_) {
            const double days = fields_[duplicate].time - fields_[reference].time;
            // The times are whole seconds: rounding drops the doubles' noise.
            pairs.push_back(
                PreviewPair{qso(reference), qso(duplicate), std::round(days * kSecondsPerDay)});
        }
    }

    // Most first, ties by value.
    std::vector<PreviewTally> tally(std::size_t field) const {
        std::vector<PreviewTally> out;
        for (const auto& [value, count] : tallies_[field]) {
            out.push_back(PreviewTally{value, count});
        }
        std::sort(out.begin(), out.end(), [](const PreviewTally& a, const PreviewTally& b) {
            return a.duplicates != b.duplicates ? a.duplicates > b.duplicates : a.value < b.value;
        });
        return out;
    }

    std::vector<PreviewPair> pairs;
    std::uint64_t total = 0;

  private:
    PreviewQso qso(std::size_t record) const {
        const std::string_view text = texts_[record];
        return PreviewQso{places_[record] + 1,
                          std::string(valueAsWritten(text, kCallTag)),
                          std::string(valueAsWritten(text, kComparedFields[0].tag)),
                          std::string(valueAsWritten(text, kComparedFields[1].tag)),
                          std::string(valueAsWritten(text, kQsoDateTag)),
                          std::string(valueAsWritten(text, kTimeOnTag))};
    }

    std::size_t listed_;
    std::span<const std::string_view> texts_;
    std::span<const RecordFields> fields_;
    const std::size_t* places_ = nullptr;
    std::array<std::unordered_map<std::string, std::uint64_t>, 2> tallies_;
    std::string value_;
};

// Pairs the calls of `chunk` at some of the windows, each window's calls in
// the search's order; a window's first failure ends its row as it ends a run.
// The sinks are the one place that stops for the host (no frame on the
// helper); `chosen`, when this thread pairs the chosen window, lists its pairs.
class WindowPairing {
  public:
    WindowPairing(std::vector<std::size_t> windows, RunFrame* frame,
                  std::optional<std::size_t> chosenWindow, std::size_t listed)
        : windows_(std::move(windows)), sink_(frame) {
        if (chosenWindow &&
            std::find(windows_.begin(), windows_.end(), *chosenWindow) != windows_.end()) {
            chosenWindow_ = *chosenWindow;
            chosen_ = std::make_unique<ChosenPairs>(frame, listed);
        }
    }

    void pairChunk(const FieldChunk& chunk, const CallGroups& groups, const CallCensus& census,
                   std::vector<PreviewRow>& rows, const std::vector<WindowTest>& tests) {
        for (std::size_t c = chunk.firstCall; c < chunk.endCall; ++c) {
            const std::size_t begin = groups.starts[c] - chunk.firstRecord;
            const std::size_t count = groups.starts[c + 1] - groups.starts[c];
            const std::span<const std::string_view> texts{chunk.texts.data() + begin, count};
            const std::span<const RecordFields> fields{chunk.fields.data() + begin, count};
            const std::string_view call = census.repeatedCall(c);
            if (chosen_) {
                chosen_->call(texts, fields, groups.order.data() + groups.starts[c]);
            }
            const long double closest = chunk.closest[c - chunk.firstCall];
            const bool sound = closest != -kInfinity;
            found_.clear();
            for (const std::size_t w : windows_) {
                PreviewRow& row = rows[w];
                if (row.failure || !mayFindDuplicates(tests[w], closest)) {
                    continue;
                }
                // The chosen window's duplicates are heard one by one.
                const bool listed = chosen_ && w == chosenWindow_;
                const bool same = sound && chunk.windows != 0;
                const std::uint8_t sameAs =
                    same ? chunk.sameAs[(c - chunk.firstCall) * chunk.windows + w] : 0;
                if (same && !listed) {
                    const auto seen =
                        std::find_if(found_.begin(), found_.end(),
                                     [&](const auto& f) { return f.first == sameAs; });
                    if (seen != found_.end()) {
                        row.duplicates += seen->second;
                        continue;
                    }
                }
                CountingSink& sink = listed ? *chosen_ : sink_;
                sink.duplicates = 0;
                try {
                    pairer_->pair(texts, call, fields, chunk.bad[c - chunk.firstCall], tests[w],
                                  sink);
                } catch (const FieldFailure& failure) {
                    const std::uint64_t qso = groups.order[groups.starts[c] + failure.record()] + 1;
                    row.failure = failure.placed(qso, call).message();
                    // A search ends here: its working memory is not trusted on.
                    pairer_ = std::make_unique<Pairer>();
                    continue;
                }
                row.duplicates += sink.duplicates;
                if (same) {
                    found_.emplace_back(sameAs, sink.duplicates);
                }
            }
        }
    }

    // The chosen window's pairs, when this thread paired them.
    ChosenPairs* chosen() { return chosen_.get(); }

  private:
    std::vector<std::size_t> windows_;
    CountingSink sink_;
    std::size_t chosenWindow_ = 0;
    std::unique_ptr<ChosenPairs> chosen_;
    std::unique_ptr<Pairer> pairer_ = std::make_unique<Pairer>();
    // The call's duplicates found so far, by FieldChunk::sameAs.
    std::vector<std::pair<std::uint8_t, std::int32_t>> found_;
};

// The gap histogram, call by call. Only repeated calls come here: a call seen
// once shares its call with no QSO, and the search never reads its fields.
class GapCounter {
  public:
    void addChunk(const FieldChunk& chunk, const CallGroups& groups) {
        for (std::size_t c = chunk.firstCall; c < chunk.endCall; ++c) {
            const std::size_t begin = groups.starts[c] - chunk.firstRecord;
            const std::size_t count = groups.starts[c + 1] - groups.starts[c];
            addCall({chunk.fields.data() + begin, count}, chunk.bad[c - chunk.firstCall]);
        }
    }

    std::array<std::uint64_t, kGapBounds.size() + 1> bins{};
    std::uint64_t unreadable = 0;

  private:
    struct Qso {
        std::uint32_t key;
        double time;
    };

    void addCall(std::span<const RecordFields> fields, const BadRecords& bad) {
        unreadable += bad.size();
        qsos_.clear();
        auto next = bad.begin();
        for (std::size_t r = 0; r < fields.size(); ++r) {
            if (next != bad.end() && next->record == r) {
                ++next;
                continue;
            }
            qsos_.push_back(Qso{agreeing(fields[r], kCompared), fields[r].time});
        }
        std::sort(qsos_.begin(), qsos_.end(), [](const Qso& a, const Qso& b) {
            return a.key != b.key ? a.key < b.key : a.time < b.time;
        });
        const std::size_t n = qsos_.size();
        for (std::size_t i = 0; i < n; ++i) {
            const bool before = i > 0 && qsos_[i - 1].key == qsos_[i].key;
            const bool after = i + 1 < n && qsos_[i + 1].key == qsos_[i].key;
            if (!before && !after) {
                continue;
            }
            double days =
                before ? qsos_[i].time - qsos_[i - 1].time : qsos_[i + 1].time - qsos_[i].time;
            if (before && after) {
                days = std::min(days, qsos_[i + 1].time - qsos_[i].time);
            }
            ++bins[gapBin(days)];
        }
    }

    std::vector<Qso> qsos_;
};

// Takes into `chunk` the calls from `first` on, up to the tuning's records
// (at least one call), to be read by readChunk.
void takeChunk(FieldChunk& chunk, std::size_t first, const CallGroups& groups,
               std::size_t chunkRecords) {
    const std::size_t calls = groups.starts.size() - 1;
    std::size_t end = first;
    do {
        ++end;
    } while (end < calls && groups.starts[end + 1] - groups.starts[first] <= chunkRecords);
    chunk.firstCall = first;
    chunk.endCall = end;
    chunk.firstRecord = groups.starts[first];
    chunk.texts.resize(groups.starts[end] - groups.starts[first]);
    chunk.fields.resize(chunk.texts.size());
    chunk.bad.resize(end - first);
    chunk.closest.resize(end - first);
    chunk.sameAs.resize((end - first) * chunk.windows);
    chunk.nextToRead = first;
}

// One thread's means of reading a chunk's fields. Ids of two readers never
// meet: they are compared within a call, which one reader reads whole.
struct ChunkReader {
    const std::vector<WindowTest>& tests;
    FieldReader fields;
    std::vector<std::pair<std::uint32_t, double>> keyed;  // room for closestGap
    std::vector<std::uint64_t> within;                    // room for findSameWindows
};

// Reads the fields of the chunk's calls that no thread has taken yet, a few
// calls at a time, until none is left: both threads come here once their own
// pairing is done, so that neither waits long for the other.
void readChunk(FieldChunk& chunk, const ReadRecords& records, const CallGroups& groups,
               ChunkReader& reader) {
    constexpr std::size_t kCallsPerTurn = 32;
    for (;;) {
        const std::size_t first = chunk.nextToRead.fetch_add(kCallsPerTurn);
        if (first >= chunk.endCall) {
            return;
        }
        const std::size_t end = std::min(first + kCallsPerTurn, chunk.endCall);
        // The texts lie scattered over the log's: each is fetched from memory
        // here, all of the turn's at once, rather than one by one as read.
        for (std::size_t k = groups.starts[first]; k < groups.starts[end]; ++k) {
            records.prefetch(groups.order[k]);
        }
        for (std::size_t k = groups.starts[first]; k < groups.starts[end]; ++k) {
            const std::string_view text = records.text(groups.order[k]);
            chunk.texts[k - chunk.firstRecord] = text;
            for (std::size_t line = 0; line < text.size(); line += 64) {
                __builtin_prefetch(text.data() + line);
            }
        }
        for (std::size_t c = first; c < end; ++c) {
            const std::size_t begin = groups.starts[c] - chunk.firstRecord;
            const std::size_t size = groups.starts[c + 1] - groups.starts[c];
            const std::span<RecordFields> fields{chunk.fields.data() + begin, size};
            BadRecords& bad = chunk.bad[c - chunk.firstCall];
            reader.fields.read({chunk.texts.data() + begin, size}, fields, bad);
            // A long call is met by every window: its gaps seldom leave one
            // out, and the windows seldom hold as many of its pairs.
            long double& closest = chunk.closest[c - chunk.firstCall];
            closest = bad.empty() && size <= kSameWindowsRecords ? closestGap(fields, reader.keyed)
                                                                 : -kInfinity;
            if (closest != -kInfinity && closest != kInfinity && chunk.windows != 0) {
                findSameWindows(
                    reader.keyed, reader.tests, reader.within,
                    {chunk.sameAs.data() + (c - chunk.firstCall) * chunk.windows, chunk.windows});
            }
        }
    }
}

// What pairing gives beside the rows: the histogram and the chosen window's
// pairs and tallies.
void pairAll(RunFrame& frame, const CallCensus& census, const ReadRecords& records,
             const PreviewRequest& request, std::optional<std::size_t> chosenRow,
             PreviewResult& result) {
    Host& host = frame.host();
    std::vector<PreviewRow>& rows = result.rows;
    const std::size_t calls = census.repeatedCount();
    if (calls == 0) {
        return;
    }
    const CallGroups groups = groupByCall(census, records);

    // The run's thread pairs most windows, a helper the others; then both
    // read the next chunk's fields.
    std::vector<WindowTest> tests;
    std::vector<std::size_t> own;
    std::vector<std::size_t> helped;
    for (std::size_t w = 0; w < rows.size(); ++w) {
        tests.push_back(testOf(rows[w].window));
        (w % 3 == 1 ? helped : own).push_back(w);
    }
    host.status(text::kPreviewPairing);
    host.progressMaximum(static_cast<std::int64_t>(calls));
    host.progressPosition(0);
    const std::size_t chunkRecords = frame.tuning().previewChunkRecords;
    ChunkReader ownReader{tests, {}, {}, {}};
    ChunkReader helpedReader{tests, {}, {}, {}};
    FieldChunk chunks[2];
    chunks[0].windows = chunks[1].windows =
        tests.size() <= FieldChunk::kMostWindows ? tests.size() : 0;
    WindowPairing ownPairing(own, &frame, chosenRow, request.pairsListed);
    WindowPairing helpedPairing(helped, nullptr, chosenRow, request.pairsListed);
    GapCounter gaps;
    std::exception_ptr helperFailure;
    BackgroundJob helper(frame.tuning().inlineOnly);
    takeChunk(chunks[0], 0, groups, chunkRecords);
    readChunk(chunks[0], records, groups, ownReader);
    for (std::size_t i = 0;; ++i) {
        FieldChunk& now = chunks[i % 2];
        FieldChunk& after = chunks[(i + 1) % 2];
        const bool more = now.endCall < calls;
        host.progressPosition(static_cast<std::int64_t>(now.firstCall));
        host.pendingEvents();
        frame.stopCheck();
        if (more) {
            takeChunk(after, now.endCall, groups, chunkRecords);
        }
        helper.start([&] {
            try {
                helpedPairing.pairChunk(now, groups, census, rows, tests);
                if (more) {
                    readChunk(after, records, groups, helpedReader);
                }
            } catch (...) {
                helperFailure = std::current_exception();
            }
        });
        try {
            ownPairing.pairChunk(now, groups, census, rows, tests);
            gaps.addChunk(now, groups);
            if (more) {
                readChunk(after, records, groups, ownReader);
            }
        } catch (...) {
            helper.wait();
            throw;
        }
        helper.wait();
        if (helperFailure) {
            std::rethrow_exception(helperFailure);
        }
        if (!more) {
            break;
        }
    }

    for (std::size_t b = 0; b < gaps.bins.size(); ++b) {
        result.gaps[b].qsos = gaps.bins[b];
    }
    result.unreadable = gaps.unreadable;
    ChosenPairs* chosen =
        ownPairing.chosen() != nullptr ? ownPairing.chosen() : helpedPairing.chosen();
    // A search that fails writes no pair file: a failed chosen row lists none.
    if (chosen != nullptr && !rows[*chosenRow].failure) {
        result.pairs = std::move(chosen->pairs);
        result.pairsTotal = chosen->total;
        result.bands = chosen->tally(0);
        result.modes = chosen->tally(1);
    }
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
    const std::span<const PreviewWindow> windows = request.windows;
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
            ReadRecords records;
            readRecords(frame, *header, source, census, records);
            census.releaseLookups();
            result.qsos = records.callIds.size();
            result.qsosWithoutCall = static_cast<std::uint64_t>(
                std::count(records.callIds.begin(), records.callIds.end(), CallCensus::kNone));
            result.repeatedCalls = census.repeatedCount();
            result.calls = census.uniqueCount() + census.repeatedCount();
            result.logBytes = source.bytesRead();
            std::optional<std::size_t> chosenRow;
            for (const PreviewWindow& window : windows) {
                if (window == request.chosen && !chosenRow) {
                    chosenRow = result.rows.size();
                }
                result.rows.push_back(PreviewRow{window, 0, std::nullopt});
            }
            result.chosenRow = chosenRow.value_or(0);
            for (const std::int64_t bound : kGapBounds) {
                result.gaps.push_back(GapBin{bound, 0});
            }
            result.gaps.push_back(GapBin{std::nullopt, 0});
            pairAll(frame, census, records, request, chosenRow, result);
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
