// The search run: one press of Start, from the source check to the summary.
//
// The run drives a host (the window or the command-line program) through the
// small interface of search/host.h; it owns the phase order and every rule, the host only
// shows things and answers questions.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "search/host.h"
#include "search/match_rule.h"

namespace kmv {

class CallCensus;
struct PreviewRequest;
struct PreviewResult;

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

// Whether Start has a log to search. Without one the run only shows
// "No source file set!" and nothing else happens.
inline bool sourceSet(std::string_view sourcePath) {
    return !sourcePath.empty();
}

// A preview of a run's log made by the run itself, for a report of the run:
// the run pairs each batch of calls at the table's windows too while their
// fields are at hand, so that the log is read once. The result is complete
// when the run completes.
struct RunPreview {
    const PreviewRequest& request;
    PreviewResult& result;
};

// One search run. Construct, call start() once, then read the call lists.
class Run {
  public:
    explicit Run(Host& host, RunTuning tuning = {});

    RunResult start(const std::string& sourcePath, const RunPreview* alongside = nullptr);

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

// The summary's text for a completed run (three lines, joined by LF), and a
// fourth naming the match options when they are not the defaults.
std::string summaryText(std::int32_t duplicates, std::string_view pairPath,
                        std::string_view newLogPath, const MatchRule& rule = {});

}  // namespace kmv
