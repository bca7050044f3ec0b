// The preview's work on repeated calls whose fields are read, wherever they
// were read: each call paired at every window of the table, the gap
// histogram, and the chosen window's pairs and tallies. The preview feeds it
// the calls it reads itself; a search run that is asked for a report feeds it
// the calls it has just paired, so that the log is read once.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/background.h"
#include "search/comparison.h"
#include "search/pairing.h"
#include "search/preview.h"
#include "search/split.h"

namespace kmv {

class CallCensus;
class PairingBatches;
class RunFrame;

// Where the records of repeated calls stand in the log.
class QsoPlaces {
  public:
    // The record's place in the log (0: the first after the header).
    virtual std::uint64_t placeOf(CallPlace record) const = 0;
    // The same for many records at once.
    virtual void placesOf(std::span<const CallPlace> records, std::span<std::uint64_t> out) const {
        for (std::size_t i = 0; i < records.size(); ++i) {
            out[i] = placeOf(records[i]);
        }
    }

  protected:
    ~QsoPlaces() = default;
};

// Calls [firstCall, endCall) of the repeated list with their fields read:
// call c's records are texts[starts[c - firstCall]] up to
// texts[starts[c - firstCall + 1]], and fields likewise; bad has one entry
// per call. What measure() finds about each call stands beside them.
struct FieldChunk {
    std::size_t firstCall = 0;
    std::size_t endCall = 0;
    std::vector<std::size_t> starts;
    std::span<const std::string_view> texts;
    std::span<const RecordFields> fields;
    std::span<const BadRecords> bad;

    // Per call, the smallest gap between two of its records that agree on
    // the compared fields (infinite when none do): no window up to it finds
    // a duplicate, so those windows pass the call by. Minus infinity when a
    // field fails (every window meets the call, as a search may fail there)
    // and for a long call.
    std::vector<long double> closest;
    // Per call whose fields all convert, its duplicates with no limit: every
    // record after the first of its key repeats that first one. -1 for a
    // call with a field that fails.
    std::vector<std::int64_t> unlimited;
    // Per call (sound, with a finite closest gap) and window of the table,
    // the first window that holds as many pairs of its records that agree on
    // the compared fields. Such windows find the same duplicates: the pairs
    // within the smaller are within the larger.
    // Not kept (0 windows) for a table too long for its bytes.
    static constexpr std::size_t kMostWindows = 256;
    std::size_t windows = 0;
    std::vector<std::uint8_t> sameAs;
    // The duplicates the search run itself found among the chunk's calls at
    // the chosen window, when it ran at that window: per call, in the order
    // heard, each with the record it repeats (places among the call's
    // records); call c's are heard[heardStarts[c - firstCall]] on. The
    // table then replays them rather than pair the chosen window again.
    bool heardAll = false;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> heard;
    std::vector<std::size_t> heardStarts;

    // Whether it has been measured before it was handed over (pairAhead).
    bool measured = false;

    // The next call still to measure (both threads take turns).
    std::atomic<std::size_t> nextToMeasure{0};

    // Sizes the per-call tables for calls [first, end) and `windows`; the
    // starts are the caller's to fill.
    void resize(std::size_t first, std::size_t end, std::size_t tableWindows);
    std::size_t records(std::size_t call) const {
        return starts[call - firstCall + 1] - starts[call - firstCall];
    }
};

class WindowPairing;

// One thread's room to measure calls in, and the gaps it has counted. Not
// shared between threads.
struct CallMeasurer {
    std::array<std::uint64_t, kGapBounds.size() + 1> bins{};
    std::uint64_t unreadable = 0;
    std::vector<std::pair<std::uint32_t, double>> keyed;
    std::vector<std::uint64_t> within;
};

// The table's pairing of a preview or a search run's report, fed chunk by
// chunk in list order. The run's thread pairs most windows and a helper
// thread the others; the helper has ended when this goes. A window's first
// failure ends its row as it would end a search at that setting.
class TablePairing {
  public:
    // Gives `result` the rows of the request's table (none failed yet), its
    // chosen row, and the histogram's empty bins; `frame` is the run's.
    TablePairing(RunFrame& frame, const CallCensus& census, const PreviewRequest& request,
                 PreviewResult& result);
    ~TablePairing();
    TablePairing(const TablePairing&) = delete;
    TablePairing& operator=(const TablePairing&) = delete;

    // Measures calls [first, end) of the chunk (closest, sameAs) and counts
    // their gaps, on the calling thread with its room. Every call is measured
    // once.
    void measure(FieldChunk& chunk, std::size_t first, std::size_t end, CallMeasurer& room) const;
    // Measures every call of the chunk on both threads.
    void measure(FieldChunk& chunk);

    // Runs `work` on both threads, each with its room (the run's thread with
    // `own` true), and returns when both are done.
    void onBothThreads(const std::function<void(CallMeasurer& room, bool own)>& work);

    // Pairs a measured chunk at every window. Each thread
    // then calls `meanwhile` with its own room (the preview reads the next
    // chunk there), the run's thread with `own` true.
    void pair(const FieldChunk& chunk, const QsoPlaces& places,
              const std::function<void(CallMeasurer& room, bool own)>& meanwhile = {});

    // The table's pairing of a search run's calls, on the helper thread a few
    // chunks behind the search, while their fields are at hand. The run
    // tells of each call of the batch in list order: searching() before it
    // pairs the call gives the sink to pair with (`output`, with the
    // duplicates noted for the chosen window), and searched() after it,
    // whether the call was paired or not, with the call's record count and
    // the window it was searched at. What the chunks view stays as it is
    // until drain() or callOff() has returned.
    PairingSink& searching(std::size_t call, PairingSink& output);
    void searched(std::size_t call, std::size_t records, const WindowTest& window,
                  const PairingBatches& batches, const QsoPlaces& places);
    // Waits for the chunks handed over; raises what ended their work.
    void drain();
    // Gives up the chunks handed over, unfinished, and the one being filled,
    // and waits for the helper to let go of them (a run that ends early).
    void callOff() noexcept;

    // Puts the histogram and the chosen window's pairs and tallies into the
    // result, its QSOs numbered.
    void finish(const QsoPlaces& places);

    std::size_t windows() const { return tests_.size(); }

  private:
    // The chosen window's test, when the table holds it.
    std::optional<WindowTest> chosenTest() const {
        return chosenRow_ ? std::optional<WindowTest>(tests_[*chosenRow_]) : std::nullopt;
    }

    // The search's own sink, and a note of each duplicate it hears for the
    // chosen window's pairs.
    class HeardSink final : public PairingSink {
      public:
        HeardSink(PairingSink& sink, std::vector<std::pair<std::uint32_t, std::uint32_t>>& heard)
            : sink_(sink), heard_(heard) {}
        void poll() override { sink_.poll(); }
        void midCall() override { sink_.midCall(); }
        void duplicate(std::size_t reference, std::size_t duplicate,
                       std::string_view referenceTimeOn) override {
            sink_.duplicate(reference, duplicate, referenceTimeOn);
            heard_.emplace_back(static_cast<std::uint32_t>(reference),
                                static_cast<std::uint32_t>(duplicate));
        }
        void kept(std::size_t reference) override { sink_.kept(reference); }

      private:
        PairingSink& sink_;
        std::vector<std::pair<std::uint32_t, std::uint32_t>>& heard_;
    };

    // The ring: aheadChunk() gives the next chunk to fill (once the helper
    // is done with what it held), and pairAhead() hands it over, whole.
    FieldChunk& aheadChunk();
    void pairAhead(const QsoPlaces& places);
    // Takes the next chunk to fill, from call `call` on, unless one is being
    // filled.
    void startFilling(std::size_t call);
    // Lets the helper's loop end once it has done every chunk handed over,
    // and waits for it.
    void endLoop() noexcept;
    // The helper's work on a chunk handed over: measured, unless the caller
    // did it, and paired at every window.
    void pairBehind(FieldChunk& chunk);

    RunFrame& frame_;
    const CallCensus& census_;
    PreviewResult& result_;
    std::optional<std::size_t> chosenRow_;
    Comparison comparison_;
    std::vector<WindowTest> tests_;
    std::vector<long double> lengths_;  // per test, its window's length
    std::unique_ptr<WindowPairing> own_;
    std::unique_ptr<WindowPairing> helped_;
    CallMeasurer ownRoom_;
    CallMeasurer helpedRoom_;
    std::atomic<bool> calledOff_{false};
    std::exception_ptr aheadFailure_;  // what ended the work ahead
    // The chunks ahead: those handed over and those the helper has done, in
    // turn through the ring; the helper's loop runs until told to end.
    static constexpr std::size_t kAhead = 4;
    std::array<FieldChunk, kAhead> ahead_;
    const QsoPlaces* aheadPlaces_ = nullptr;
    std::mutex aheadMutex_;
    std::condition_variable aheadChanged_;
    std::size_t handedOver_ = 0;
    std::size_t done_ = 0;
    bool ending_ = false;
    bool looping_ = false;
    BackgroundJob helper_;
    // The chunk the search is filling (on the run's thread only): its first
    // call, its records so far, and the sink of the call being paired.
    FieldChunk* filling_ = nullptr;
    std::size_t fillingFirst_ = 0;
    std::size_t fillingRecords_ = 0;
    std::optional<HeardSink> heardSink_;
};

// The result's counts of QSOs and calls, from each QSO's call id in the census
// (CallCensus::kNone: none).
void countQsos(PreviewResult& result, std::span<const std::uint32_t> callIds,
               const CallCensus& census);

}  // namespace kmv
