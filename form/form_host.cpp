#include "form/form_host.h"

#include <algorithm>
#include <limits>
#include <thread>

#include "search/report_run.h"

namespace kmv::form {

namespace {

// Handling events after every line of a large log would cost more than the
// search itself; this often is enough to repaint and to see Break promptly.
constexpr std::chrono::milliseconds kEventsEvery{15};

}  // namespace

Box boxFor(MessageKind kind) {
    switch (kind) {
        case MessageKind::Error:
            return {BoxIcon::Error, kErrorCaption};
        case MessageKind::Failure:
            return {BoxIcon::Error, kTitle};
        case MessageKind::Information:
            break;
    }
    return {BoxIcon::Information, kInformationCaption};
}

BarRange barRange(std::int64_t maximum, std::int64_t position) {
    if (maximum <= 0) {
        return {1, 0};
    }
    constexpr std::int64_t kIntMax = std::numeric_limits<int>::max();
    if (maximum <= kIntMax) {
        return {static_cast<int>(maximum), static_cast<int>(position)};
    }
    return {static_cast<int>(kIntMax),
            static_cast<int>(static_cast<long double>(position) * kIntMax /
                             static_cast<long double>(maximum))};
}

FormHost::FormHost() : eventsDue_(kEventsEvery) {}

FormHost::~FormHost() = default;

void FormHost::startRun(const std::string& source) {
    // The run handles events at fixed points; a press of Start seen there
    // must not begin a second run over the same files.
    if (running_) {
        return;
    }
    if (!sourceSet(source)) {
        // Only the box: nothing greys out behind it, and the lists keep the
        // last run's calls.
        lastResult_ = Run(static_cast<Host&>(*this)).start(source);
        return;
    }
    running_ = true;
    statusLine_.runBegins();
    lockForRun(true);
    run_ = std::make_unique<Run>(static_cast<Host&>(*this));
    settingsStale_ = true;
    eventsDue_.start();
    lastResult_ = run_->start(source);
    eventsDue_.stop();
    showProgress();
    showStatus();
    showIdleStatus();
    lockForRun(false);
    running_ = false;
    if (closeAfterRun_) {
        closeWindow();
    }
}

void FormHost::previewPressed(const std::string& source) {
    if (running_) {
        return;
    }
    const PreviewRequest request = PreviewRequest::of(previewWindowOf(readSettings()), rule_);
    const std::string report = reportPathFor(source);
    if (!sourceSet(source)) {
        lastPreview_ = previewReport(*this, source, request, report, ReportInfo{});
        return;
    }
    running_ = true;
    statusLine_.runBegins();
    lockForRun(true);
    settingsStale_ = true;
    eventsDue_.start();
    ReportInfo info;
    info.logPath = source;
    lastPreview_ = previewReport(*this, source, request, report, std::move(info));
    eventsDue_.stop();
    if (lastPreview_.outcome != Outcome::NoSource && lastPreview_.outcome != Outcome::Failed) {
        progressVisible(false);
        status("");
        breakEnabled(false);
    }
    showProgress();
    showStatus();
    showIdleStatus();
    lockForRun(false);
    running_ = false;
    if (lastPreview_.outcome == Outcome::Completed && !openReport(report)) {
        tell(boxFor(MessageKind::Information), reportNotOpenedText(report));
    }
    if (closeAfterRun_) {
        closeWindow();
    }
}

void FormHost::setMatchOptions(const MatchRule& rule) {
    if (running_) {
        return;
    }
    const bool wasDefault = rule_.isDefault();
    rule_ = rule;
    if (rule_.isDefault()) {
        // Back to what the line showed before any option was set.
        if (!wasDefault) {
            drawStatus(statusLine_.text());
            repaintStatus();
        }
        return;
    }
    showIdleStatus();
}

void FormHost::showIdleStatus() {
    if (const auto text = optionsStatus(rule_)) {
        drawStatus(*text);
        repaintStatus();
    }
}

void FormHost::breakPressed() {
    breakRequest_ = true;
    handleEvents();
    breakEnabled(false);
}

void FormHost::browsePressed() {
    if (auto chosen = chooseFile(chosenFile_)) {
        chosenFile_ = std::move(*chosen);
    }
    drawPath(chosenFile_);
}

void FormHost::setEnabled(Control control, bool enabled) {
    // A disabled control that kept the focus would leave the keys nowhere to
    // go, and the toolkit would move it on by the tab order, maybe to the
    // seconds field or a radio button, where a key meant for a box that is
    // about to show would change the search.
    if (!enabled && focusedControl() == control) {
        focusControl(Control::None);
    }
    enableControl(control, enabled);
}

void FormHost::lockForRun(bool locked) {
    if (locked) {
        focusAtStart_ = focusedControl();
    }
    for (const ControlRow& row : kControls) {
        if (row.lockedDuringRun) {
            setEnabled(row.control, !locked);
        }
    }
    if (!locked) {
        const Control to = focusAfterRun(focusAtStart_, focusedControl(), breakEnabled_);
        if (to != Control::None) {
            focusControl(to);
        }
    }
}

bool FormHost::mayClose() {
    if (running_) {
        closeAfterRun_ = true;
        return false;
    }
    return true;
}

void FormHost::progressMaximum(std::int64_t maximum) {
    barMaximum_ = std::max<std::int64_t>(maximum, 0);
    barPosition_ = std::min(barPosition_, barMaximum_);
}

void FormHost::progressPosition(std::int64_t position) {
    barPosition_ = std::clamp<std::int64_t>(position, 0, barMaximum_);
}

void FormHost::progressStep() {
    // Shown at the next pending-events point: a repaint per line would cost
    // more than reading the line.
    if (barPosition_ < barMaximum_) {
        ++barPosition_;
    }
}

void FormHost::progressVisible(bool visible) {
    showProgress();
    drawBarVisible(visible);
}

void FormHost::showProgress() {
    drawBar(barRange(barMaximum_, barPosition_));
}

void FormHost::status(std::string_view text) {
    // Pairing sets a text per repeated call, and a label update costs more
    // than pairing a small call: those wait for the next pending-events
    // point, box or end of the run.
    if (statusLine_.set(text)) {
        paintStatus();
    }
}

void FormHost::showStatus() {
    if (const auto text = statusLine_.unpainted()) {
        drawStatus(*text);
    }
}

void FormHost::paintStatus() {
    showStatus();
    // Painted now, not when events are next handled: that may be after the
    // phase's work or pause.
    repaintStatus();
}

void FormHost::breakEnabled(bool enabled) {
    breakEnabled_ = enabled;
    if (!enabled && focusedControl() == Control::Button2) {
        focusControl(Control::None);
    }
    drawBreakEnabled(enabled);
}

void FormHost::pendingEvents() {
    if (onPendingEvents) {
        onPendingEvents();
        settingsStale_ = true;
    }
    if (!eventsDue_.due()) {
        return;
    }
    showProgress();
    showStatus();
    handleEvents();
    settingsStale_ = true;
}

bool FormHost::confirmStop() {
    showProgress();
    showStatus();
    settingsStale_ = true;
    return ask(kConfirmationCaption, text::kConfirmStop);
}

void FormHost::pause(std::chrono::milliseconds duration) {
    // The window handles no events during the pause: it shows the phase as
    // it stands now.
    showProgress();
    repaintBar();
    paintStatus();
    if (onPause) {
        onPause();
    }
    if (pausing_) {
        std::this_thread::sleep_for(duration);
    }
}

void FormHost::message(MessageKind kind, std::string_view text) {
    if (kind == MessageKind::Failure) {
        statusLine_.runFailed();
    }
    showProgress();
    showStatus();
    settingsStale_ = true;
    tell(boxFor(kind), text);
}

WindowSettings FormHost::windowSettings() {
    // The controls change only while events are handled, and pairing asks
    // once per repeated call: they are read again only after events.
    if (settingsStale_) {
        settings_ = readSettings();
        settingsStale_ = false;
    }
    return settings_;
}

}  // namespace kmv::form
