// The sinks of the table's pairing: one that counts a window's duplicates,
// and one that lists the chosen window's pairs, tallies and confirmations as
// the search's outputs show them. Only the table's pairing uses them.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "adif/confirmations.h"
#include "adif/fields.h"
#include "search/pairing.h"
#include "search/preview.h"
#include "search/run_frame.h"
#include "search/table_pairing.h"

namespace kmv {

inline constexpr double kSecondsPerDay = 86400;

// Thrown on a helper thread whose work its owner has called off.
struct CalledOff {};

// Counts the duplicates. On the run's thread (with its frame) it also stops
// for the host as the search would; elsewhere it gives up when called off.
class CountingSink : public PairingSink {
  public:
    explicit CountingSink(const std::atomic<bool>& calledOff) : calledOff_(calledOff) {}
    void poll() override {
        if (frame != nullptr) {
            frame->stopCheck();
        } else if (calledOff_.load(std::memory_order_relaxed)) {
            throw CalledOff{};
        }
    }
    void midCall() override {
        if (frame != nullptr) {
            frame->midWork();
        } else if (calledOff_.load(std::memory_order_relaxed)) {
            throw CalledOff{};
        }
    }
    void duplicate(std::size_t, std::size_t, std::string_view) override { ++duplicates; }
    void kept(std::size_t) override {}

    std::int32_t duplicates = 0;
    RunFrame* frame = nullptr;  // set on the run's thread only

  private:
    const std::atomic<bool>& calledOff_;
};

// The chosen window's duplicates as the pair file lists them: in the order
// the sink hears of them, each with the QSO it repeats. Their fields are taken
// from the call's texts while it is paired.
class ChosenPairs final : public CountingSink {
  public:
    ChosenPairs(const std::atomic<bool>& calledOff, std::size_t listed, bool confirmations)
        : CountingSink(calledOff), listed_(listed), confirmations_(confirmations) {}

    // The call about to be paired (its place in the repeated list): its
    // texts and fields, in the call's order.
    void call(std::size_t call, std::span<const std::string_view> texts,
              std::span<const RecordFields> fields) {
        call_ = static_cast<std::uint32_t>(call);
        texts_ = texts;
        fields_ = fields;
        merging_ = false;  // a call that failed leaves its merge unfinished
    }

    // The call has been paired: its last kept QSO's changes are known.
    void callDone() { finishMerge(); }

    void duplicate(std::size_t reference, std::size_t duplicate, std::string_view) override;

    // Most first, ties by value.
    std::vector<PreviewTally> tally(std::size_t field) const;

    // Numbers the pairs' and the changes' QSOs in the log.
    void number(const QsoPlaces& places);

    std::vector<PreviewPair> pairs;
    std::vector<CallPlace> records;  // per pair, its kept QSO's and its duplicate's
    std::uint64_t total = 0;
    std::vector<PreviewConfirmation> changes;
    std::uint64_t changesTotal = 0;

  private:
    PreviewQso qso(std::size_t record) const;
    void finishMerge();

    std::size_t listed_;
    bool confirmations_;
    ConfirmationMerge merge_;
    bool merging_ = false;
    std::uint32_t reference_ = 0;
    std::vector<RecordEdit> edits_;
    std::vector<ConfirmationChange> merged_;
    std::vector<CallPlace> changed_;  // per listed change, its kept QSO's and its giver's
    std::span<const std::string_view> texts_;
    std::span<const RecordFields> fields_;
    std::uint32_t call_ = 0;
    std::array<std::unordered_map<std::string, std::uint64_t>, 2> tallies_;
    std::string value_;
};

}  // namespace kmv
