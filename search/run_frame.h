// What the run's frame lends its phases: the host, the tuning, and the stop
// check at a poll point. The frame owns every file the run opens, so that a
// stop or a failure closes them wherever the run stands.
#pragma once

#include <string>

#include "platform/failure.h"
#include "search/host.h"

namespace kmv {

class RunFrame {
  public:
    RunFrame(Host& host, const RunTuning& tuning) : host_(host), tuning_(tuning) {}

    Host& host() { return host_; }
    const RunTuning& tuning() const { return tuning_; }

    // A poll point: returns when the run goes on; when the user confirms the
    // stop it throws, and the frame ends the run.
    virtual void stopCheck() = 0;

    // A point inside a long stretch of work: the host handles its events,
    // then the stop check.
    void midWork() {
        host_.pendingEvents();
        stopCheck();
    }

  protected:
    ~RunFrame() = default;

    Host& host_;
    const RunTuning& tuning_;
};

// A work file that does not hold what the run wrote was changed from outside:
// it is not read any further.
[[noreturn]] inline void throwWorkFileChanged(const std::string& path) {
    throw Failure("The work file \"" + path + "\" changed while the search was running");
}

}  // namespace kmv
