// What the run and its host share: the host's services, the kinds of
// message it shows, the run's fixed texts, and the tuning knobs. The run's
// phases see the run through these alone.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/files.h"
#include "search/comparison.h"
#include "search/match_rule.h"
#include "search/pairing.h"

namespace kmv {

enum class MessageKind {
    Error,        // "No source file set!", the missing header
    Failure,      // a failed run: the failure's own message
    Information,  // the summary of a completed run
};

// Services the run needs from its host. Every call happens on the caller's
// thread, in the order the run's rules give.
class Host {
  public:
    virtual ~Host() = default;

    // Progress bar: the maximum (the minimum is always 0), the position, one
    // step (never past the maximum), and whether it is shown.
    virtual void progressMaximum(std::int64_t maximum) = 0;
    virtual void progressPosition(std::int64_t position) = 0;
    virtual void progressStep() = 0;
    virtual void progressVisible(bool visible) = 0;

    virtual void status(std::string_view text) = 0;
    virtual void breakEnabled(bool enabled) = 0;

    // Let the host handle whatever is waiting (repaint, clicks, a Break press).
    // Called once per line read and once per repeated call: keep it cheap.
    virtual void pendingEvents() = 0;

    // The break request. The host sets it (Break, Ctrl-C); the run reads it at
    // its poll points and clears it at set-up and when a stop is declined.
    virtual bool breakRequested() = 0;
    virtual void clearBreakRequest() = 0;

    // "Do you really want to stop DUPE searching?": true to stop.
    virtual bool confirmStop() = 0;

    // The split's pause before it creates its files.
    virtual void pause(std::chrono::milliseconds duration) = 0;

    virtual void message(MessageKind kind, std::string_view text) = 0;

    // Asked afresh for every repeated call, since the user may change the
    // settings while the run handles events.
    virtual WindowSettings windowSettings() = 0;

    // Asked once, when the run starts.
    virtual MatchRule matchRule() { return {}; }
};

// Fixed texts of the run.
namespace text {
inline constexpr std::string_view kNoSource = "No source file set!";
inline constexpr std::string_view kMissingHeader = "<EOH> not found - no valid ADIF file!";
inline constexpr std::string_view kConfirmStop = "Do you really want to stop DUPE searching?";
inline constexpr std::string_view kAssembling = "Unique calls analizing...";
inline constexpr std::string_view kSplitting = "Writing unique QSOs ...";
inline constexpr std::string_view kPairing = "Analizing multiple QSOs...";
inline constexpr std::string_view kMarking = "Writing the new log with duplicates marked...";
}  // namespace text

// Tuning knobs that do not change any result.
struct RunTuning {
    // Records of repeated calls are pulled from the repeat file in batches of
    // about this many bytes, so memory stays bounded on huge logs.
    std::size_t pairingBatchBytes = std::size_t{64} << 20;
    // Calls handed to the census's helper thread at a time.
    std::size_t censusBatchCalls = 4096;
    // Records of a pairing batch whose fields one thread reads in one go: the
    // two threads meet once per chunk rather than once per (often tiny) call.
    std::size_t fieldChunkRecords = 256;
    // Records of repeated calls whose fields the preview reads at a time,
    // then pairs at every window of its table.
    std::size_t previewChunkRecords = std::size_t{1} << 14;
    // Every job on the calling thread, no helper thread started: the same
    // results, without the overlap.
    bool inlineOnly = false;
    // Bytes read from and written to the files at a time (at least 1).
    std::size_t ioBlockBytes = kIoBlockBytes;
    // Bits of a band/mode key the pairing's table keeps beside the time
    // bucket (1 to 24): fewer make keys share its entries more often.
    unsigned pairingKeyBits = kPairingKeyBits;
};

}  // namespace kmv
