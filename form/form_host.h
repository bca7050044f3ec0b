// The window as the search run's host, free of any toolkit: what Start, Break,
// Browse and closing do, what a run locks and where the keyboard focus goes
// then, the progress bar and the status line as the run drives them, when the
// window handles its events during a run, and which box shows which message.
// A window derives from it and supplies only drawing, asking and its
// controls' primitives.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "form/form_rules.h"
#include "form/match_options.h"
#include "platform/heartbeat.h"
#include "search/preview.h"
#include "search/run.h"

namespace kmv::form {

struct Box {
    BoxIcon icon;
    std::string_view caption;
};

// The box that shows a message of the run.
Box boxFor(MessageKind kind);

// A progress bar that holds ints, set from the run's 64-bit range: the range
// is scaled down when it does not fit, and an empty one shows as 0 of 1 (an
// empty range would show a busy animation).
struct BarRange {
    int maximum;
    int value;
};
BarRange barRange(std::int64_t maximum, std::int64_t position);

class FormHost : private Host {
  public:
    FormHost();
    ~FormHost() override;
    FormHost(const FormHost&) = delete;
    FormHost& operator=(const FormHost&) = delete;

    // Start: one run over `source`. A press of Start seen at one of the run's
    // event points is ignored: a second run must not begin inside the first.
    void startRun(const std::string& source);
    // "Preview and report...": a preview of `source` at the window's setting,
    // with the folder locked as a run locks it; its report is written beside
    // the log and opened. Ignored while a run or a preview goes on.
    void previewPressed(const std::string& source);
    // Whether the entry may be chosen now.
    bool previewEnabled() const { return !running_; }
    // "Match options...": the options every later Start and preview use,
    // held until the program ends. Ignored while a run or a preview goes on;
    // the status line names the options that differ from the defaults.
    void setMatchOptions(const MatchRule& rule);
    const MatchRule& matchOptions() const { return rule_; }
    // Whether the entry may be chosen now.
    bool matchOptionsEnabled() const { return !running_; }
    // Break.
    void breakPressed();
    // Browse: the dialog opens on the last file chosen, and the path box then
    // shows the file chosen or, on a cancel, the last one chosen before, even
    // over a typed path: what Browse shows is always a file the user picked.
    void browsePressed();
    // Whether the window may close now. During a run it may not: the run goes
    // on to its end, and the window closes then.
    bool mayClose();

    bool running() const { return running_; }
    bool breakRequest() const { return breakRequest_; }
    // The progress bar as the run drives it.
    std::int64_t barMaximum() const { return barMaximum_; }
    std::int64_t barPosition() const { return barPosition_; }
    const StatusLine& statusLine() const { return statusLine_; }
    const RunResult& lastResult() const { return lastResult_; }
    const PreviewResult& lastPreview() const { return lastPreview_; }

    // For tests: called at every pending-events point of a run, before the
    // window decides whether to handle events there.
    std::function<void()> onPendingEvents;
    // For tests: called when the split's pause begins, with the window as
    // it shows during the pause.
    std::function<void()> onPause;
    // For tests: skip the split's half-second pause.
    void setPausing(bool pausing) { pausing_ = pausing; }

  protected:
    // Drawing and asking, by the toolkit.
    virtual void drawBar(BarRange range) = 0;
    virtual void drawBarVisible(bool visible) = 0;
    // Repaints now what is shown, not at the next event point.
    virtual void repaintBar() = 0;
    virtual void drawStatus(std::string_view text) = 0;
    virtual void repaintStatus() = 0;
    virtual void drawBreakEnabled(bool enabled) = 0;
    // Handles every event that is waiting, then returns.
    virtual void handleEvents() = 0;
    virtual bool ask(std::string_view caption, std::string_view text) = 0;
    virtual void tell(Box box, std::string_view text) = 0;
    // The seconds field's text and "No limit" as the controls hold them.
    virtual WindowSettings readSettings() = 0;
    virtual void closeWindow() = 0;
    // Opens the report at `path` in the user's browser; false when none
    // could be started.
    virtual bool openReport(const std::string& path) = 0;

    // The controls, as kControls names them.
    //
    // The control that holds the keyboard focus; None when the window itself
    // or nothing in it does.
    virtual Control focusedControl() = 0;
    // Gives `control` the keyboard focus, also while the window is not
    // active (it takes the focus back then); None: the window itself, where
    // a key changes nothing.
    virtual void focusControl(Control control) = 0;
    // Enables or disables `control`. It never holds the focus when disabled:
    // FormHost moves the focus off it first.
    virtual void enableControl(Control control, bool enabled) = 0;
    // Browse's dialog, opening on `last`: the file chosen, or none on a cancel.
    virtual std::optional<std::string> chooseFile(const std::string& last) = 0;
    // Shows `path` in the path box.
    virtual void drawPath(std::string_view path) = 0;

    // Locks the controls a run locks, or unlocks them and puts the focus back
    // (focusAfterRun), through the primitives above.
    void lockForRun(bool locked);
    StatusLine& statusLine() { return statusLine_; }

  private:
    // Host
    void progressMaximum(std::int64_t maximum) override;
    void progressPosition(std::int64_t position) override;
    void progressStep() override;
    void progressVisible(bool visible) override;
    void status(std::string_view text) override;
    void breakEnabled(bool enabled) override;
    void pendingEvents() override;
    bool breakRequested() override { return breakRequest_; }
    void clearBreakRequest() override { breakRequest_ = false; }
    bool confirmStop() override;
    void pause(std::chrono::milliseconds duration) override;
    void message(MessageKind kind, std::string_view text) override;
    WindowSettings windowSettings() override;

    MatchRule matchRule() override { return rule_; }

    void showProgress();
    void showStatus();
    // The status line at the end of a run, or when the options change: the
    // options while any differs from its default.
    void showIdleStatus();
    void paintStatus();
    void setEnabled(Control control, bool enabled);

    bool breakRequest_ = false;
    bool running_ = false;
    bool closeAfterRun_ = false;
    bool breakEnabled_ = false;
    Control focusAtStart_ = Control::None;  // when the run began
    std::string chosenFile_;                // the last file Browse ended with
    bool pausing_ = true;
    std::int64_t barMaximum_ = 100;
    std::int64_t barPosition_ = 0;
    Heartbeat eventsDue_;        // when the run's events are handled next
    WindowSettings settings_;    // as the controls last held them
    bool settingsStale_ = true;  // events were handled since
    StatusLine statusLine_;
    MatchRule rule_;            // "Match options..."
    std::unique_ptr<Run> run_;  // kept so its call lists outlive it
    RunResult lastResult_;
    PreviewResult lastPreview_;
};

}  // namespace kmv::form
