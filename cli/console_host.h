// The command-line program's host: the search's progress as a bar on a
// terminal, its messages on the standard streams, and the settings and rule
// its options gave.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "search/host.h"

namespace kmv::cli {

// Prints `text` on standard output: the exit status, 0, or 1 when it cannot
// be written (closed, full, a pipe whose reader has gone), which is said on
// standard error with `why` after the reason.
int printOut(std::string_view text, std::string_view what, std::string_view why = "");

// Shows progress on a terminal, at most ten times a second.
class ConsoleHost final : public Host {
  public:
    ConsoleHost(WindowSettings settings, MatchRule rule, bool showProgress)
        : settings_(std::move(settings)), rule_(rule), showProgress_(showProgress) {}

    ~ConsoleHost() override { clearBar(); }

    void progressMaximum(std::int64_t maximum) override { maximum_ = maximum; }
    void progressPosition(std::int64_t position) override { position_ = position; }
    void progressStep() override {
        if (position_ < maximum_) {
            ++position_;
        }
    }
    void progressVisible(bool visible) override;
    void status(std::string_view text) override { status_ = text; }
    void breakEnabled(bool) override {}
    void pendingEvents() override;
    bool breakRequested() override;
    // The set-up clears what an earlier run left; this process runs once, so
    // a request can only be a signal for this run, and a signal is not taken
    // back.
    void clearBreakRequest() override {}
    bool confirmStop() override { return true; }  // the signal is the confirmation
    void pause(std::chrono::milliseconds) override {}
    void message(MessageKind kind, std::string_view text) override;
    WindowSettings windowSettings() override { return settings_; }
    MatchRule matchRule() override { return rule_; }

    // 1 when the summary could not be written (and the reason was shown).
    int summaryStatus() const { return summaryStatus_; }

  private:
    void drawBar();
    void clearBar();

    WindowSettings settings_;
    MatchRule rule_;
    bool showProgress_;
    std::int64_t maximum_ = 100;
    std::int64_t position_ = 0;
    bool visible_ = false;
    bool drawn_ = false;
    std::string status_;
    unsigned calls_ = 0;
    std::chrono::steady_clock::time_point lastDraw_{};
    int summaryStatus_ = 0;
};

}  // namespace kmv::cli
