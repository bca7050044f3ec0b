// The window's rules without a toolkit: a fake form stands in for the window
// and records what the rules make it do.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "form/form_host.h"
#include "form/form_rules.h"
#include "form/match_options.h"
#include "output/output_files.h"
#include "support/test_util.h"

namespace kmv::form {
namespace {

// Holds the controls' focus and enabled states as a toolkit would, and
// notes every time a disabled control is left holding the focus (a toolkit
// would then move it on by the tab order).
class FakeForm : public FormHost {
  public:
    // Starts from the idle state: each control of the table is enabled except Break (Button2),
    // which the rules enable for a run. The tests compare against this same pattern once a run or
    // a preview has ended.
    FakeForm() {
        for (const ControlRow& row : kControls) {
            enabled[row.control] = row.control != Control::Button2;
        }
        setPausing(false);
    }

    std::map<Control, bool> enabled;
    // None stands for the window itself holding the focus. Tests assign this field directly to act
    // as the user; such moves do not show up in focusCalls.
    Control focus = Control::None;
    // Counted in both enableControl and drawBreakEnabled, as Break is switched through a hook of
    // its own. The rules must move the focus first and disable second, which keeps this at 0.
    int focusLeftOnDisabled = 0;
    // Moves made by the rules through focusControl, in order, including a move to None.
    std::vector<Control> focusCalls;
    std::string path;
    std::deque<std::optional<std::string>> answers;  // Browse's dialog, in turn
    std::vector<std::string> openedOn;
    std::vector<std::string> told;
    std::vector<std::string> reportsOpened;
    // What openReport returns. False plays a system where no browser could be started, and the
    // path is recorded either way.
    bool browserStarts = false;
    std::string status{kVersionText};  // as the status line shows it

    using FormHost::lockForRun;

  protected:
    // Control::None is a valid answer here and means that no control has the focus.
    Control focusedControl() override { return focus; }
    void focusControl(Control control) override {
        focusCalls.push_back(control);
        focus = control;
    }
    // The focus is left where it is even when its control goes disabled; moving it here would hide
    // the wrong order that the counter is there to catch.
    void enableControl(Control control, bool on) override {
        enabled[control] = on;
        if (!on && focus == control) {
            ++focusLeftOnDisabled;
        }
    }
    // An empty queue answers like a cancelled dialog. The path the dialog was opened on is
    // recorded before the answer is taken, so openedOn also grows on a cancel.
    std::optional<std::string> chooseFile(const std::string& last) override {
        openedOn.push_back(last);
        // The front answer is copied out before the pop, since popping destroys the element.
        auto answer = answers.empty() ? std::nullopt : answers.front();
        if (!answers.empty()) {
            answers.pop_front();
        }
        return answer;
    }
    void drawPath(std::string_view text) override { path = text; }

    void drawBar(BarRange) override {}
    void drawBarVisible(bool) override {}
    void repaintBar() override {}
    void drawStatus(std::string_view text) override { status = text; }
    void repaintStatus() override {}
    // Break does not pass through enableControl, so the check for a focus left behind is repeated
    // here. Without it, disabling a focused Break at the run's end would go unnoticed.
    void drawBreakEnabled(bool on) override {
        if (!on && focus == Control::Button2) {
            ++focusLeftOnDisabled;
        }
        enabled[Control::Button2] = on;
    }
    void handleEvents() override {}
    // Answers yes to each question, so a run started by a test does not stop at a prompt.
    bool ask(std::string_view, std::string_view) override { return true; }
    void tell(Box, std::string_view text) override { told.emplace_back(text); }
    WindowSettings readSettings() override { return {}; }
    void closeWindow() override {}
    bool openReport(const std::string& path) override {
        reportsOpened.push_back(path);
        return browserStarts;
    }
};

// The first two QSOs agree in call, band and mode and lie 20 seconds apart, so they make one
// duplicate pair. The third has another call, which gives 3 records and 1 duplicate in the tests
// below.
const std::string kLog = test::adifLog({
    "<CALL:4>DL1A <QSO_DATE:8>20240315 <TIME_ON:6>120000 <BAND:3>20M <MODE:3>SSB <EOR>",
    "<CALL:4>DL1A <QSO_DATE:8>20240315 <TIME_ON:6>120020 <BAND:3>20M <MODE:3>SSB <EOR>",
    "<CALL:5>G4XYZ <QSO_DATE:8>20240315 <TIME_ON:6>120130 <BAND:3>20M <MODE:3>SSB <EOR>",
});

// What the user does at the run's first event point.
enum class During { Nothing, TabToBreakAndPress, ClickRadio2, ClickSeconds };

// Each row gets its own form and log, starts with the focus on one control, lets the user act once
// while the run is going on, and checks focus and enabled states both during the run and after it.
// A control locked for the run loses the focus to None and gets it back, unless the user has
// chosen another control meanwhile.
TEST(FormFocus, RunLocksControlsAndPutsTheFocusBack) {
    struct Case {
        const char* what;
        Control atStart;
        During during;
        Control duringRun;  // where the focus is once the run is under way
        Control afterRun;
    };
    const Case cases[] = {
        {"path box", Control::Edit1, During::Nothing, Control::None, Control::Edit1},
        {"Start by keyboard", Control::Button4, During::Nothing, Control::None, Control::Button4},
        {"Browse", Control::Button1, During::Nothing, Control::None, Control::Button1},
        {"seconds field, not locked", Control::SpinEdit1, During::Nothing, Control::SpinEdit1,
         Control::SpinEdit1},
        {"the window itself", Control::None, During::Nothing, Control::None, Control::None},
        {"Break pressed by keyboard", Control::Button4, During::TabToBreakAndPress, Control::None,
         Control::Button4},
        {"a control chosen during the run", Control::Button4, During::ClickRadio2,
         Control::RadioButton2, Control::RadioButton2},
        {"seconds field chosen during the run", Control::Edit1, During::ClickSeconds,
         Control::SpinEdit1, Control::SpinEdit1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        test::writeFile(dir.file("log.adi"), kLog);
        FakeForm form;
        form.focus = c.atStart;
        // The handler can be called at many event points in one run. This flag limits the user's
        // action and the snapshot to the first, and shows afterwards that there was one.
        bool acted = false;
        std::map<Control, bool> enabledDuring;
        // Edit1 is a value no row expects during a run, so a handler that failed to set this could
        // not pass by chance.
        Control focusDuring = Control::Edit1;
        form.onPendingEvents = [&] {
            if (acted) {
                return;
            }
            acted = true;
            // Copied before the user's action, because pressing Break may itself change what is
            // enabled.
            enabledDuring = form.enabled;
            switch (c.during) {
                case During::Nothing:
                    break;
                case During::TabToBreakAndPress:
                    // Tabbing there puts the focus on Break before the press. The row expects None
                    // right after it, so breakPressed has to give up the focus itself instead of
                    // leaving that to the run's end.
                    form.focus = Control::Button2;
                    form.breakPressed();
                    break;
                case During::ClickRadio2:
                    form.focus = Control::RadioButton2;
                    break;
                case During::ClickSeconds:
                    form.focus = Control::SpinEdit1;
                    break;
            }
            // Read after the action, so it shows where the user's click or the press of Break left
            // the focus.
            focusDuring = form.focus;
        };
        // Returns when the run is over; the handler above is called from inside it. The checks
        // below therefore see the final state.
        form.startRun(dir.file("log.adi"));

        ASSERT_TRUE(acted);
        for (const ControlRow& row : kControls) {
            // Break is left out because its row says not locked although it is disabled outside a
            // run, so the flag does not tell its state at this point.
            if (row.control != Control::Button2) {
                EXPECT_EQ(enabledDuring[row.control], !row.lockedDuringRun) << row.name;
            }
            EXPECT_EQ(form.enabled[row.control], row.control != Control::Button2) << row.name;
        }
        EXPECT_EQ(focusDuring, c.duringRun);
        EXPECT_EQ(form.focus, c.afterRun);
        EXPECT_EQ(form.focusLeftOnDisabled, 0);
        // A focus nothing needs to move is left alone.
        if (c.atStart == Control::None) {
            // Even a call that set the focus to None again would be recorded, so this tells "left
            // alone" from "put back to the same place".
            EXPECT_TRUE(form.focusCalls.empty());
        }
    }
}

// Here the user does not press Break but rests on it until the run ends by itself, so the end of
// the run has to move the focus away before it disables the button.
TEST(FormFocus, BreakGivesUpTheFocusBeforeItIsDisabled) {
    test::TempDir dir;
    test::writeFile(dir.file("log.adi"), kLog);
    FakeForm form;
    form.focus = Control::Button4;
    std::vector<Control> focusAtEvents;
    form.onPendingEvents = [&] {
        // Break keeps the focus from when it is enabled to the run's end.
        if (form.enabled[Control::Button2]) {
            // Set again at each event point at which Break is enabled, so the focus is still there
            // at the last one.
            form.focus = Control::Button2;
        }
        focusAtEvents.push_back(form.focus);
    };
    form.startRun(dir.file("log.adi"));
    EXPECT_EQ(form.focusLeftOnDisabled, 0);
    EXPECT_FALSE(form.enabled[Control::Button2]);
    // Break held it when the run ended: Start has it back.
    EXPECT_EQ(form.focus, Control::Button4);
}

// Checks the decision by itself, without a run. A control that has the focus now wins over the one
// from the start; with None now, the starting control gets it back. Break can be that control only
// while it is enabled: started on Button2, the answer is Button2 if enabled and Button4 if not.
TEST(FormFocus, FocusAfterRun) {
    struct Case {
        Control atStart;
        Control now;
        bool breakEnabled;
        Control expected;
    };
    const Case cases[] = {
        {Control::Edit1, Control::None, false, Control::Edit1},
        {Control::Button4, Control::RadioButton1, false, Control::RadioButton1},
        {Control::Button2, Control::None, false, Control::Button4},
        {Control::Button2, Control::None, true, Control::Button2},
        {Control::None, Control::None, false, Control::None},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(focusAfterRun(c.atStart, c.now, c.breakEnabled), c.expected)
            << static_cast<int>(c.atStart) << " " << static_cast<int>(c.now);
    }
}

TEST(FormControls, TableNamesEachControlOnceInTabOrder) {
    std::set<Control> seen;
    std::set<std::string_view> names;
    std::vector<std::string_view> locked;
    for (const ControlRow& row : kControls) {
        EXPECT_NE(row.control, Control::None);
        // insert reports false in second for a value already present, so a control or name listed
        // twice fails at its own row.
        EXPECT_TRUE(seen.insert(row.control).second) << row.name;
        EXPECT_TRUE(names.insert(row.name).second) << row.name;
        EXPECT_EQ(lockedDuringRun(row.control), row.lockedDuringRun) << row.name;
        if (row.lockedDuringRun) {
            locked.push_back(row.name);
        }
    }
    // Button2's value serves as the number of controls, 7 for the names listed below, which relies
    // on None being 0 and Button2 coming last. A control numbered before it but missing from the
    // table makes this fail; one added after it would need this line changed.
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(Control::Button2));
    // Compared in table order, so moving a locked row can fail here as well as in the order check
    // below.
    EXPECT_EQ(locked, (std::vector<std::string_view>{"Edit1", "Button1", "Button4"}));
    EXPECT_FALSE(lockedDuringRun(Control::None));
    std::vector<std::string_view> order;
    for (const ControlRow& row : kControls) {
        order.push_back(row.name);
    }
    // The table's order is the tab order. Break comes last, after the controls that stay usable
    // during a run.
    EXPECT_EQ(order, (std::vector<std::string_view>{"Edit1", "Button1", "Button4", "SpinEdit1",
                                                    "RadioButton1", "RadioButton2", "Button2"}));
}

// The steps build on each other. In the third, "typed.adi" stands in the box, the dialog opens on
// /logs/a.adi from the step before, and a cancel puts /logs/a.adi back in place of the typed text.
// Typed text does not count as a chosen file, so the first cancel leaves the box empty.
TEST(FormBrowse, ACancelPutsBackTheLastFileChosen) {
    struct Step {
        const char* typed;  // in the path box before Browse
        std::optional<std::string> answer;
        const char* openedOn;
        const char* shown;
    };
    const Step steps[] = {
        {"typed.adi", std::nullopt, "", ""},
        {"", std::string("/logs/a.adi"), "", "/logs/a.adi"},
        {"typed.adi", std::nullopt, "/logs/a.adi", "/logs/a.adi"},
        {"other.adi", std::string("/logs/b.adi"), "/logs/a.adi", "/logs/b.adi"},
        {"", std::nullopt, "/logs/b.adi", "/logs/b.adi"},
    };
    // One form serves all steps, since the last file chosen has to carry over from one to the
    // next.
    FakeForm form;
    for (const Step& step : steps) {
        form.path = step.typed;
        // One answer is queued for each press of Browse, which keeps steps and answers in pace.
        form.answers.push_back(step.answer);
        form.browsePressed();
        EXPECT_EQ(form.openedOn.back(), step.openedOn);
        EXPECT_EQ(form.path, step.shown);
    }
}

// Fixed-pitch text: each character `pitch` pixels wide at full stretch,
// wrapped at blanks, `lineHeight` pixels per line.
class FakeMeasure final : public TextMeasure {
  public:
    FakeMeasure(int pitch, int lineHeight) : pitch_(pitch), lineHeight_(lineHeight) {}
    void setStretch(int s) override { stretch = s; }
    // The division drops the fraction: 12 characters at pitch 5 and stretch 85 give 60 * 85 / 100
    // = 51 pixels. The expected values in the fitting test depend on this rounding down.
    int textWidth(std::string_view text) override {
        return static_cast<int>(text.size()) * pitch_ * stretch / 100;
    }
    // Fills each line with as many words as fit. Word widths are rounded down one by one, so a
    // line can come out slightly narrower than textWidth gives for the same text as a whole.
    int wrappedHeight(std::string_view text, int width) override {
        // Starts at 1, so an empty text still takes the height of one line.
        int lines = 1;
        int used = 0;
        std::size_t at = 0;
        while (at < text.size()) {
            std::size_t end = text.find(' ', at);
            end = end == std::string_view::npos ? text.size() : end;
            const int word = textWidth(text.substr(at, end - at));
            // A blank counts only between words; the first word of a line has none before it.
            const int blank = used ? textWidth(" ") : 0;
            // The test of used keeps a word wider than the whole line on the line it starts, where
            // a break would just leave an empty line above it.
            if (used && used + blank + word > width) {
                ++lines;
                used = word;
            } else {
                used += blank + word;
            }
            // Steps over the blank. After the last word this is one past the end of the text,
            // which ends the loop before substr or find could use it.
            at = end + 1;
        }
        return lines * lineHeight_;
    }
    // Public so that a test can see which stretch the search left set.
    int stretch = 100;

  private:
    int pitch_;
    int lineHeight_;
};

// The preview's ends that only the window has: no path, and a report that no
// browser could show. Neither touches the last run's results.
TEST(FormPreview, NoSourceAndNoBrowser) {
    test::TempDir dir;
    const std::string log = dir.file("log.adi");
    test::writeFile(log, kLog);
    FakeForm form;
    form.startRun(log);
    // A copy taken before the previews, to compare with what lastResult gives after them.
    const RunResult run = form.lastResult();
    ASSERT_EQ(run.outcome, Outcome::Completed);
    // Drops whatever the run told the user, so that the checks below see the preview's messages
    // alone.
    form.told.clear();

    form.previewPressed("");
    EXPECT_EQ(form.told, std::vector<std::string>{"No source file set!"});
    EXPECT_TRUE(form.reportsOpened.empty());

    form.told.clear();
    form.previewPressed(log);
    // The report lies beside the log and takes its name from it: log.adi gives log_report.html.
    const std::string report = dir.file("log_report.html");
    EXPECT_EQ(form.lastPreview().outcome, Outcome::Completed);
    EXPECT_EQ(form.reportsOpened, std::vector<std::string>{report});
    EXPECT_EQ(form.told, std::vector<std::string>{reportNotOpenedText(report)});
    // The report is written even though no browser showed it, so the path named in the message
    // leads to a real file.
    EXPECT_FALSE(test::readFile(report).empty());

    form.told.clear();
    form.browserStarts = true;
    form.previewPressed(log);
    EXPECT_TRUE(form.told.empty());

    EXPECT_EQ(form.lastResult().outcome, run.outcome);
    EXPECT_EQ(form.lastResult().duplicates, run.duplicates);
    EXPECT_EQ(form.lastResult().pairPath, run.pairPath);
    EXPECT_FALSE(form.running());
    // A preview has to leave the controls as idle as a finished run does.
    for (const ControlRow& row : kControls) {
        EXPECT_EQ(form.enabled[row.control], row.control != Control::Button2) << row.name;
    }
}

// The options hold for every later Start and preview, the status line names
// them whenever no run goes on, and the defaults bring back every text as it
// was. A change asked for during a run is ignored.
TEST(FormOptions, RunsUseTheOptionsAndTheStatusLineNamesThem) {
    test::TempDir dir;
    const std::string log = dir.file("log.adi");
    test::writeFile(log, kLog);
    FakeForm form;
    MatchRule rule;
    rule.mode = MatchRule::ModeLevel::Family;
    rule.station = true;
    rule.mark = true;
    const std::string named = "Version 1.02 - options: mode family, station, mark";

    form.setMatchOptions(rule);
    EXPECT_EQ(form.status, named);
    // Asks for the defaults at each event point of the run. If the request were taken, the mode
    // would no longer be Family afterwards and the result message would lack its options line.
    form.onPendingEvents = [&] { form.setMatchOptions(MatchRule{}); };
    form.startRun(log);
    // Removed so that the preview below runs without these requests.
    form.onPendingEvents = nullptr;
    EXPECT_EQ(form.matchOptions().mode, MatchRule::ModeLevel::Family);
    ASSERT_EQ(form.lastResult().outcome, Outcome::Completed);
    // The pair 20 seconds apart still matches under the stricter rule, since neither record names
    // a station and both are SSB.
    EXPECT_EQ(form.lastResult().duplicates, 1);
    EXPECT_TRUE(form.lastResult().message.ends_with("\nOptions: mode family, station, mark"))
        << form.lastResult().message;
    // Marked, not removed: the new log still holds all three QSOs.
    const std::string newLog = test::readFile(form.lastResult().newLogPath);
    EXPECT_EQ(test::count(newLog, "<EOR>"), 3);
    // One QSO of the pair carries the mark; the other and the unrelated one do not.
    EXPECT_EQ(test::count(newLog, std::string(kDupeMarkField)), 1);
    EXPECT_EQ(form.status, named);

    form.browserStarts = true;
    form.previewPressed(log);
    ASSERT_EQ(form.lastPreview().outcome, Outcome::Completed);
    EXPECT_NE(test::readFile(dir.file("log_report.html")).find("mode family, station, mark"),
              std::string::npos);
    EXPECT_EQ(form.status, named);

    form.setMatchOptions(MatchRule{});
    EXPECT_EQ(form.status, "");
    form.startRun(log);
    EXPECT_EQ(form.lastResult().message.find("Options"), std::string::npos);
    EXPECT_EQ(form.status, "");
}

TEST(FormOptions, DialogTablesCoverEveryOption) {
    // modeRow must undo the table lookup for each row. Two rows with the same level would fail
    // too, as one level cannot lead back to both.
    for (std::size_t row = 0; row < options::kModeChoices.size(); ++row) {
        EXPECT_EQ(options::modeRow(options::kModeChoices[row].level), row);
    }
    // The first choice has to be the default level of a new MatchRule.
    EXPECT_EQ(options::kModeChoices[0].level, MatchRule{}.mode);
    MatchRule all;
    for (const options::OptionBox& box : options::kBoxes) {
        // box.option is a pointer to a bool member, applied here to a fresh rule: each box must
        // start unticked.
        EXPECT_FALSE(MatchRule{}.*box.option) << box.label;
        all.*box.option = true;
    }
    // The mode is still at its default and so is not named. The text lists the options in a fixed
    // order, and a new box needs its words added here.
    EXPECT_EQ(ruleText(all), "station, satellite, mark, keep confirmations");
    EXPECT_EQ(optionsStatus(MatchRule{}), std::nullopt);
}

// The expected values move in steps of 5. For the source label, 12 characters at pitch 5 need 54
// pixels at 90 and 51 at 85, so a room of 53 gives 85. For the no-limit caption, 26 characters
// need 110 at 85 and 104 at 80, which just fits.
TEST(FormFitting, NarrowsJustEnoughForEveryCaption) {
    // "Source file:" is 12 characters, "No limit time between QSOs" 26, the
    // seconds label 47 in 9 words.
    struct Case {
        const char* what;
        int pitch;
        // In order: the source label's width, the seconds label's width and height, and the
        // no-limit caption's width.
        CaptionRoom room;
        int expected;
    };
    const Case cases[] = {
        {"all fit", 4, {60, 130, 26, 110}, 100},
        {"source label", 5, {53, 1000, 100, 1000}, 85},
        {"no-limit caption", 5, {1000, 1000, 100, 104}, 80},
        {"seconds label in two lines", 6, {1000, 123, 26, 1000}, 90},
        {"none fits", 10, {10, 10, 10, 10}, kNarrowestStretch},
    };
    for (const Case& c : cases) {
        FakeMeasure measure(c.pitch, 13);
        EXPECT_EQ(fittingStretch(measure, c.room), c.expected) << c.what;
        // The search must also leave the measure set to the stretch it returns, not to the last
        // one it tried.
        EXPECT_EQ(measure.stretch, c.expected) << c.what;
    }
}

// Digits of one width, but for `wide`, which is `widePitch` wide.
class DigitMeasure final : public TextMeasure {
  public:
    DigitMeasure(int pitch, char wide, int widePitch)
        : pitch_(pitch), wide_(wide), widePitch_(widePitch) {}
    void setStretch(int s) override { stretch = s; }
    // The first character decides the pitch for the whole text, which is right for a run of one
    // repeated digit but not for mixed digits.
    int textWidth(std::string_view text) override {
        // The empty check comes first because text[0] must not be read from an empty view.
        const int pitch = !text.empty() && text[0] == wide_ ? widePitch_ : pitch_;
        return static_cast<int>(text.size()) * pitch * stretch / 100;
    }
    int wrappedHeight(std::string_view, int) override { return 0; }
    int stretch = 100;

  private:
    int pitch_;
    char wide_;
    int widePitch_;
};

// Six digits at pitch 8 take 43 pixels at 90 and 40 at 85, so 42 pixels give 85. At pitch 12 six
// digits still take 50 at 70, while five take exactly 42, so the field settles for five at 70
// rather than narrowing further for six.
TEST(FormFitting, SecondsFieldShowsSixDigitsElseFive) {
    struct Case {
        const char* what;
        int pitch;
        int eightPitch;
        // The stretch the search starts from; the result does not exceed it, even where the digits
        // would fit wider.
        int widest;
        int expected;
    };
    // A room of 42 pixels.
    const Case cases[] = {
        {"six fit as they are", 7, 7, 100, 100},
        {"the widest digit decides", 7, 8, 100, 85},
        {"six fit narrowed", 8, 8, 100, 85},
        {"from the font's own stretch", 8, 8, 85, 85},
        {"five where six need too narrow a font", 12, 12, 100, 70},
        {"five do not fit either: the narrowest", 20, 20, 100, seconds::kNarrowestDigitStretch},
    };
    for (const Case& c : cases) {
        // Making '8' the wide digit shows that the widest digit is looked for: at pitch 7 the
        // others would fit unnarrowed.
        DigitMeasure measure(c.pitch, '8', c.eightPitch);
        EXPECT_EQ(seconds::digitStretch(measure, 42, c.widest), c.expected) << c.what;
        EXPECT_EQ(measure.stretch, c.expected) << c.what;
    }
}

// The frame is moved, not resized. At 150 percent it would end at 536 + 638 = 1174, past 1024, so
// left becomes 1024 - 638 = 386. A frame larger than the area goes to the area's left and top
// edges, where aligning it to the right would give -100.
TEST(FormPlace, KeptOnScreen) {
    using layout::Rect;
    struct Case {
        const char* what;
        // Rect lists left, top, width and height. The work area's left and top need not be 0, as
        // the rows with a panel and a second monitor show.
        Rect frame;
        Rect work;
        int left;
        int top;
    };
    const Case cases[] = {
        {"fits as drawn", {357, 205, 425, 170}, {0, 0, 1024, 768}, 357, 205},
        {"150 percent on 1024x768", {536, 308, 638, 255}, {0, 0, 1024, 728}, 386, 308},
        {"work area below a top panel", {357, 10, 425, 170}, {0, 30, 800, 570}, 357, 30},
        {"second monitor", {100, 100, 425, 170}, {1024, 0, 800, 600}, 1024, 100},
        {"larger than the area", {357, 205, 900, 700}, {0, 0, 800, 600}, 0, 0},
    };
    for (const Case& c : cases) {
        const Rect kept = layout::keptOnScreen(c.frame, c.work);
        EXPECT_EQ(kept.left, c.left) << c.what;
        EXPECT_EQ(kept.top, c.top) << c.what;
        EXPECT_EQ(kept.width, c.frame.width) << c.what;
        EXPECT_EQ(kept.height, c.frame.height) << c.what;
    }
}

TEST(FormSeconds, RangeIsTheEngines) {
    // Checked by the compiler, so a change to the range on one side alone stops the build of this
    // test.
    static_assert(seconds::kMinimum == kWindowSecondsMinimum);
    static_assert(seconds::kMaximum == kWindowSecondsMaximum);
    struct Case {
        const char* text;
        // The number as typed, not yet brought into the range: "90001" reads as 90001. An empty
        // text and a lone minus read as 0.
        int value;
        // The step is taken first and then held to 0 through 90000, so "-5" goes up to 0 and
        // "100000" goes down to 90000. The largest int is among the rows because adding 1 to it
        // must not overflow.
        int up;                  // one arrow step up
        int down;                // one arrow step down
        // nullopt means the text stays as it is. That includes "" and "-", which read as 0 and so
        // are in range.
        std::optional<int> out;  // on leaving the field
    };
    const Case cases[] = {
        {"60", 60, 61, 59, std::nullopt},
        {"0", 0, 1, 0, std::nullopt},
        {"90000", 90000, 90000, 89999, std::nullopt},
        {"90001", 90001, 90000, 90000, 90000},
        {"100000", 100000, 90000, 90000, 90000},
        {"-5", -5, 0, 0, 0},
        {"-", 0, 1, 0, std::nullopt},
        {"", 0, 1, 0, std::nullopt},
        {"2147483647", 2147483647, 90000, 90000, 90000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(seconds::value(c.text), c.value) << c.text;
        EXPECT_EQ(seconds::stepped(c.text, 1), c.up) << c.text;
        EXPECT_EQ(seconds::stepped(c.text, -1), c.down) << c.text;
        EXPECT_EQ(seconds::pulledIntoRange(c.text), c.out) << c.text;
    }
    for (const char32_t c : U"0123456789+-,") {
        // Looping over a string literal also visits its terminating null, which is not one of the
        // characters to check.
        if (c != U'\0') {
            // The cast prints the character's code; C++20 does not let a char32_t be streamed to a
            // narrow stream.
            EXPECT_TRUE(seconds::allowed(c, U',')) << static_cast<int>(c);
        }
    }
    for (const char32_t c : U"a .eE\u00e9") {
        if (c != U'\0') {
            // The point is refused here although the comma passed above, with a comma as the
            // second argument in both loops.
            EXPECT_FALSE(seconds::allowed(c, U',')) << static_cast<int>(c);
        }
    }
}

}  // namespace
}  // namespace kmv::form
