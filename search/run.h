// The search run: one press of Start, from the source check to the summary.
//
// The run drives a host (the window or the command-line program) through the
// small interface below; it owns the phase order and every rule, the host only
// shows things and answers questions.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "search/comparison.h"

namespace kmv {

class CallCensus;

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
};

enum class Outcome {
    NoSource,       // empty path: nothing happened
    MissingHeader,  // no line holds <eoh>
    Stopped,        // the user confirmed a stop
    Completed,
    Failed,
};

struct RunResult {
    Outcome outcome = Outcome::NoSource;
    std::string message;  // what the host was shown, if anything
    std::int32_t duplicates = 0;
    std::string newLogPath;
    std::string pairPath;
    std::string timeSyncedPath;
};

// Fixed texts of the run.
namespace text {
inline constexpr std::string_view kNoSource = "No source file set!";
inline constexpr std::string_view kMissingHeader = "<EOH> not found - no valid ADIF file!";
inline constexpr std::string_view kConfirmStop = "Do you really want to stop DUPE searching?";
inline constexpr std::string_view kAssembling = "Unique calls analizing...";
inline constexpr std::string_view kSplitting = "Writing unique QSOs ...";
inline constexpr std::string_view kPairing = "Analizing multiple QSOs...";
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
    // Every job on the calling thread, no helper thread started: the same
    // results, without the overlap.
    bool inlineOnly = false;
};

// Whether Start has a log to search. Without one the run only shows
// "No source file set!" and nothing else happens.
inline bool sourceSet(std::string_view sourcePath) {
    return !sourcePath.empty();
}

// One search run. Construct, call start() once, then read the call lists.
class Run {
  public:
    explicit Run(Host& host, RunTuning tuning = {});

    RunResult start(const std::string& sourcePath);

    ~Run();
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    // The run's call lists as they stand after it: the calls seen once (in the
    // order first seen; emptied when pairing begins) and the calls seen twice
    // or more (in the order seen the second time).
    std::vector<std::string> uniqueCalls() const;
    std::vector<std::string> repeatedCalls() const;

  private:
    Host& host_;
    RunTuning tuning_;
    std::unique_ptr<CallCensus> census_;
    bool uniqueListCleared_ = false;
};

// The summary's text for a completed run (three lines, joined by LF).
std::string summaryText(std::int32_t duplicates, std::string_view pairPath,
                        std::string_view newLogPath);

}  // namespace kmv
