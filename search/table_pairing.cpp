#include "search/table_pairing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "adif/fields.h"
#include "search/census.h"
#include "search/chosen_pairs.h"
#include "search/pairing.h"
#include "search/run_frame.h"

namespace kmv {
namespace {

// The histogram's bin of a gap of `days`, counted in whole seconds as the
// QSO times are.
std::size_t gapBin(double days) {
    const std::int64_t seconds = std::llround(std::abs(days) * kSecondsPerDay);
    return static_cast<std::size_t>(
        std::lower_bound(kGapBounds.begin(), kGapBounds.end(), seconds) - kGapBounds.begin());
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

constexpr long double kInfinity = std::numeric_limits<long double>::infinity();

// Calls up to this many records have their gaps and windows compared.
constexpr std::size_t kSameWindowsRecords = 4096;

// Per window, the first window that holds as many pairs of the records in
// `keyed` (sorted by key and time) that agree (FieldChunk::sameAs). The
// closest and the widest of those pairs settle most windows unscanned: none
// lies within a window up to the closest, all within one past the widest.
void findSameWindows(std::span<const std::pair<std::uint32_t, double>> keyed,
                     const std::vector<WindowTest>& tests, std::span<const long double> lengths,
                     long double closest, long double widest, std::uint64_t all,
                     std::vector<std::uint64_t>& within, std::span<std::uint8_t> out) {
    within.resize(tests.size());
    for (std::size_t w = 0; w < tests.size(); ++w) {
        const long double length = lengths[w];
        std::uint64_t pairs = 0;
        if (tests[w].noLimit || length > widest) {
            pairs = all;
        } else if (length > closest) {
            std::size_t low = 0;
            for (std::size_t j = 0; j < keyed.size(); ++j) {
                if (j > 0 && keyed[j].first != keyed[j - 1].first) {
                    low = j;
                }
                while (low < j && static_cast<long double>(keyed[j].second) -
                                          static_cast<long double>(keyed[low].second) >=
                                      length) {
                    ++low;
                }
                pairs += j - low;
            }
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
bool mayFindDuplicates(const WindowTest& test, long double length, long double closest) {
    return test.noLimit ? closest != kInfinity : closest < length;
}

// The gaps and windows of one call, in a thread's room: its gaps counted,
// and the chunk's closest and sameAs for it. One sort serves all three.
void measureCall(std::span<const RecordFields> fields, const BadRecords& bad,
                 const std::vector<WindowTest>& tests, std::span<const long double> lengths,
                 CallMeasurer& room, long double& closest, std::int64_t& unlimited,
                 std::span<std::uint8_t> sameAs) {
    room.unreadable += bad.size();
    std::vector<std::pair<std::uint32_t, double>>& keyed = room.keyed;
    keyed.clear();
    auto next = bad.begin();
    for (std::size_t r = 0; r < fields.size(); ++r) {
        if (next != bad.end() && next->record == r) {
            ++next;
            continue;
        }
        keyed.emplace_back(fullKey(fields[r]), fields[r].time);
    }
    std::sort(keyed.begin(), keyed.end());
    // Each QSO's nearest QSO that agrees with it lies next to it in the
    // sorted list: the closer of its two neighbours of the same key.
    const std::size_t n = keyed.size();
    long double smallest = kInfinity;
    long double widest = 0;
    std::int64_t repeats = 0;
    std::uint64_t pairs = 0;  // of QSOs that agree
    std::size_t keyFirst = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const bool before = i > 0 && keyed[i - 1].first == keyed[i].first;
        if (before) {
            ++repeats;
            pairs += i - keyFirst;
            widest = std::max(widest, static_cast<long double>(keyed[i].second) -
                                          static_cast<long double>(keyed[keyFirst].second));
        } else {
            keyFirst = i;
        }
        const bool after = i + 1 < n && keyed[i + 1].first == keyed[i].first;
        if (!before && !after) {
            continue;
        }
        double days =
            before ? keyed[i].second - keyed[i - 1].second : keyed[i + 1].second - keyed[i].second;
        if (before && after) {
            days = std::min(days, keyed[i + 1].second - keyed[i].second);
        }
        ++room.bins[gapBin(days)];
        if (before) {
            smallest = std::min(smallest, static_cast<long double>(keyed[i].second) -
                                              static_cast<long double>(keyed[i - 1].second));
        }
    }
    // A long call is met by every window: its gaps seldom leave one out, and
    // the windows seldom hold as many of its pairs. A call with a field that
    // fails is met by every window too, as a search may fail there.
    closest = bad.empty() && fields.size() <= kSameWindowsRecords ? smallest : -kInfinity;
    unlimited = bad.empty() ? repeats : -1;
    if (closest != -kInfinity && closest != kInfinity && !sameAs.empty()) {
        findSameWindows(keyed, tests, lengths, closest, widest, pairs, room.within, sameAs);
    }
}

// Calls up to this many records, whose fields all convert, are counted
// plainly: for so few, a look at each kept record beats the Pairer's tables.
constexpr std::size_t kPlainRecords = 48;

// The duplicates the search finds among the records of a call whose fields
// all convert, counted by the rule itself: in log order, a record that lies
// within the window of a kept record of its key repeats it; any other is
// kept. `length` is the window's, as withinWindow measures it.
std::int32_t countPlainly(std::span<const RecordFields> fields, bool noLimit, long double length,
                          std::vector<std::size_t>& kept) {
    kept.clear();
    std::int32_t duplicates = 0;
    for (std::size_t r = 0; r < fields.size(); ++r) {
        const std::uint32_t key = fullKey(fields[r]);
        const long double time = fields[r].time;
        bool repeats = false;
        for (const std::size_t k : kept) {
            if (fullKey(fields[k]) == key &&
                (noLimit || std::fabs(time - static_cast<long double>(fields[k].time)) < length)) {
                repeats = true;
                break;
            }
        }
        if (repeats) {
            ++duplicates;
        } else {
            kept.push_back(r);
        }
    }
    return duplicates;
}

}  // namespace

// Pairs the calls of `chunk` at some of the windows, each window's calls in
// the search's order; a window's first failure ends its row as it ends a run.
// The sinks are the one place that stops for the host (no frame on the
// helper); `chosen`, when this thread pairs the chosen window, lists its pairs.
class WindowPairing {
  public:
    WindowPairing(std::vector<std::size_t> windows, const std::atomic<bool>& calledOff,
                  std::optional<std::size_t> chosenWindow, std::size_t listed,
                  const Comparison& comparison, bool confirmations)
        : windows_(std::move(windows)),
          sink_(calledOff),
          comparison_(comparison),
          pairer_(std::make_unique<Pairer>(kPairingKeyBits, comparison)) {
        if (chosenWindow &&
            std::find(windows_.begin(), windows_.end(), *chosenWindow) != windows_.end()) {
            chosenWindow_ = *chosenWindow;
            chosen_ = std::make_unique<ChosenPairs>(calledOff, listed, confirmations);
        }
    }

    // `frame`: the run's, on the run's thread only.
    void pairChunk(const FieldChunk& chunk, const QsoPlaces& places, const CallCensus& census,
                   std::vector<PreviewRow>& rows, const std::vector<WindowTest>& tests,
                   std::span<const long double> lengths, RunFrame* frame) {
        sink_.frame = frame;
        if (chosen_) {
            chosen_->frame = frame;
        }
        for (std::size_t c = chunk.firstCall; c < chunk.endCall; ++c) {
            const std::size_t begin = chunk.starts[c - chunk.firstCall];
            const std::size_t count = chunk.records(c);
            const std::span<const std::string_view> texts = chunk.texts.subspan(begin, count);
            const std::span<const RecordFields> fields = chunk.fields.subspan(begin, count);
            // The call's name is only for a failure's message: looked up when
            // a window pairs the call, as most windows pass it by.
            std::optional<std::string_view> call;
            if (chosen_) {
                chosen_->call(c, texts, fields);
            }
            const long double closest = chunk.closest[c - chunk.firstCall];
            if (closest == kInfinity) {
                // No two of its QSOs agree: no window finds a duplicate.
                continue;
            }
            const bool sound = closest != -kInfinity;
            found_.clear();
            for (const std::size_t w : windows_) {
                PreviewRow& row = rows[w];
                if (row.failure || !mayFindDuplicates(tests[w], lengths[w], closest)) {
                    continue;
                }
                // The chosen window's duplicates are heard one by one.
                const bool listed = chosen_ && w == chosenWindow_;
                const bool same = sound && chunk.windows != 0;
                const std::uint8_t sameAs =
                    same ? chunk.sameAs[(c - chunk.firstCall) * chunk.windows + w] : 0;
                if (tests[w].noLimit && !listed && chunk.unlimited[c - chunk.firstCall] >= 0) {
                    row.duplicates +=
                        static_cast<std::int32_t>(chunk.unlimited[c - chunk.firstCall]);
                    continue;
                }
                if (same && !listed) {
                    const auto seen =
                        std::find_if(found_.begin(), found_.end(),
                                     [&](const auto& f) { return f.first == sameAs; });
                    if (seen != found_.end()) {
                        row.duplicates += seen->second;
                        continue;
                    }
                }
                if (listed && chunk.heardAll) {
                    // The search has paired this window: its duplicates are
                    // heard again, not found again.
                    const std::size_t k = c - chunk.firstCall;
                    chosen_->duplicates = 0;
                    for (std::size_t h = chunk.heardStarts[k]; h < chunk.heardStarts[k + 1]; ++h) {
                        chosen_->duplicate(chunk.heard[h].first, chunk.heard[h].second, {});
                    }
                    row.duplicates += chosen_->duplicates;
                    if (same) {
                        found_.emplace_back(sameAs, chosen_->duplicates);
                    }
                    continue;
                }
                if (!listed && count <= kPlainRecords && chunk.bad[c - chunk.firstCall].empty()) {
                    const std::int32_t found =
                        countPlainly(fields, tests[w].noLimit, lengths[w], kept_);
                    row.duplicates += found;
                    if (same) {
                        found_.emplace_back(sameAs, found);
                    }
                    continue;
                }
                CountingSink& sink = listed ? *chosen_ : sink_;
                sink.duplicates = 0;
                try {
                    if (!call) {
                        call = census.repeatedCall(c);
                    }
                    pairer_->pair(texts, *call, fields, chunk.bad[c - chunk.firstCall], tests[w],
                                  sink);
                } catch (const FieldFailure& failure) {
                    const std::uint64_t qso =
                        places.placeOf(CallPlace{static_cast<std::uint32_t>(c),
                                                 static_cast<std::uint32_t>(failure.record())}) +
                        1;
                    row.failure = failure.placed(qso, *call).message();
                    // A search ends here: its working memory is not trusted on.
                    pairer_ = std::make_unique<Pairer>(kPairingKeyBits, comparison_);
                    continue;
                }
                row.duplicates += sink.duplicates;
                if (same) {
                    found_.emplace_back(sameAs, sink.duplicates);
                }
            }
            if (chosen_) {
                chosen_->callDone();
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
    Comparison comparison_;
    std::unique_ptr<Pairer> pairer_;
    std::vector<std::size_t> kept_;  // room for countPlainly
    // The call's duplicates found so far, by FieldChunk::sameAs.
    std::vector<std::pair<std::uint8_t, std::int32_t>> found_;
};

void FieldChunk::resize(std::size_t first, std::size_t end, std::size_t tableWindows) {
    firstCall = first;
    endCall = end;
    windows = tableWindows <= kMostWindows ? tableWindows : 0;
    starts.resize(end - first + 1);
    closest.resize(end - first);
    unlimited.resize(end - first);
    sameAs.resize((end - first) * windows);
    nextToMeasure.store(first, std::memory_order_relaxed);
}

TablePairing::TablePairing(RunFrame& frame, const CallCensus& census, const PreviewRequest& request,
                           PreviewResult& result)
    : frame_(frame), census_(census), result_(result), helper_(frame.tuning().inlineOnly) {
    result.rows.clear();
    for (const PreviewWindow& window : request.windows) {
        if (window == request.chosen && !chosenRow_) {
            chosenRow_ = result.rows.size();
        }
        result.rows.push_back(PreviewRow{window, 0, std::nullopt});
    }
    result.chosenRow = chosenRow_.value_or(0);
    result.gaps.clear();
    for (const std::int64_t bound : kGapBounds) {
        result.gaps.push_back(GapBin{bound, 0});
    }
    result.gaps.push_back(GapBin{std::nullopt, 0});
    // The run's thread pairs most windows, a helper the others.
    std::vector<std::size_t> own;
    std::vector<std::size_t> helped;
    for (std::size_t w = 0; w < result.rows.size(); ++w) {
        tests_.push_back(testOf(result.rows[w].window));
        lengths_.push_back(windowLength(tests_.back().units));
        (w % 3 == 1 ? helped : own).push_back(w);
    }
    comparison_ = Comparison::of(request.rule);
    result.rule = request.rule;
    own_ = std::make_unique<WindowPairing>(own, calledOff_, chosenRow_, request.pairsListed,
                                           comparison_, request.rule.keepConfirmations);
    helped_ = std::make_unique<WindowPairing>(helped, calledOff_, chosenRow_, request.pairsListed,
                                              comparison_, request.rule.keepConfirmations);
}

TablePairing::~TablePairing() {
    callOff();
}

void TablePairing::pairBehind(FieldChunk& chunk) {
    if (!chunk.measured) {
        measure(chunk, chunk.firstCall, chunk.endCall, helpedRoom_);
    }
    own_->pairChunk(chunk, *aheadPlaces_, census_, result_.rows, tests_, lengths_, nullptr);
    helped_->pairChunk(chunk, *aheadPlaces_, census_, result_.rows, tests_, lengths_, nullptr);
}

void TablePairing::measure(FieldChunk& chunk, std::size_t first, std::size_t end,
                           CallMeasurer& room) const {
    for (std::size_t c = first; c < end; ++c) {
        const std::size_t k = c - chunk.firstCall;
        const std::size_t begin = chunk.starts[k];
        measureCall(chunk.fields.subspan(begin, chunk.records(c)), chunk.bad[k], tests_, lengths_,
                    room, chunk.closest[k], chunk.unlimited[k],
                    {chunk.sameAs.data() + k * chunk.windows, chunk.windows});
    }
}

void TablePairing::measure(FieldChunk& chunk) {
    auto turns = [this, &chunk](CallMeasurer& room) {
        constexpr std::size_t kCallsPerTurn = 32;
        for (;;) {
            const std::size_t first = chunk.nextToMeasure.fetch_add(kCallsPerTurn);
            if (first >= chunk.endCall) {
                return;
            }
            measure(chunk, first, std::min(first + kCallsPerTurn, chunk.endCall), room);
        }
    };
    onBothThreads([&](CallMeasurer& room, bool) { turns(room); });
}

void TablePairing::onBothThreads(const std::function<void(CallMeasurer& room, bool own)>& work) {
    std::exception_ptr helperFailure;
    helper_.start([&] {
        try {
            work(helpedRoom_, false);
        } catch (...) {
            helperFailure = std::current_exception();
        }
    });
    try {
        work(ownRoom_, true);
    } catch (...) {
        helper_.wait();
        throw;
    }
    helper_.wait();
    if (helperFailure) {
        std::rethrow_exception(helperFailure);
    }
}

void TablePairing::pair(const FieldChunk& chunk, const QsoPlaces& places,
                        const std::function<void(CallMeasurer& room, bool own)>& meanwhile) {
    onBothThreads([&](CallMeasurer& room, bool own) {
        if (own) {
            own_->pairChunk(chunk, places, census_, result_.rows, tests_, lengths_, &frame_);
        } else {
            helped_->pairChunk(chunk, places, census_, result_.rows, tests_, lengths_, nullptr);
        }
        if (meanwhile) {
            meanwhile(room, own);
        }
    });
}

void TablePairing::finish(const QsoPlaces& places) {
    for (std::size_t b = 0; b < result_.gaps.size(); ++b) {
        result_.gaps[b].qsos = ownRoom_.bins[b] + helpedRoom_.bins[b];
    }
    result_.unreadable = ownRoom_.unreadable + helpedRoom_.unreadable;
    ChosenPairs* chosen = own_->chosen() != nullptr ? own_->chosen() : helped_->chosen();
    // A search that fails writes no pair file: a failed chosen row lists none.
    if (chosen != nullptr && !result_.rows[*chosenRow_].failure) {
        chosen->number(places);
        result_.pairs = std::move(chosen->pairs);
        result_.pairsTotal = chosen->total;
        result_.bands = chosen->tally(0);
        result_.modes = chosen->tally(1);
        result_.confirmations = std::move(chosen->changes);
        result_.confirmationsTotal = chosen->changesTotal;
    }
}

}  // namespace kmv

namespace kmv {

void countQsos(PreviewResult& result, std::span<const std::uint32_t> callIds,
               const CallCensus& census) {
    result.qsos = callIds.size();
    result.qsosWithoutCall =
        static_cast<std::uint64_t>(std::count(callIds.begin(), callIds.end(), CallCensus::kNone));
    result.repeatedCalls = census.repeatedCount();
    result.calls = census.uniqueCount() + census.repeatedCount();
}

}  // namespace kmv
