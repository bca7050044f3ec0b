// What the main window does apart from drawing: its fixed texts and where its
// controls stand, the seconds field's rules, what a run locks and where the
// keyboard focus goes then, and when the status line is painted. Free of any
// toolkit, so that a window built with another one behaves the same; the
// search's own rules stay in the engine.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "search/comparison.h"

namespace kmv::form {

inline constexpr std::string_view kTitle = "Kermovanthile";
inline constexpr std::string_view kVersionText = "Version 1.02";
// The window's caption: the title and "Velmorasti", 64 blanks apart.
std::string caption();

// The controls' captions.
inline constexpr std::string_view kSourceLabel = "Source file:";
inline constexpr std::string_view kBrowseCaption = "Browse";
inline constexpr std::string_view kStartCaption = "Start";
inline constexpr std::string_view kBreakCaption = "Break";
inline constexpr std::string_view kWindowLabel = "Maximum time difference between two QSOs in sec";
inline constexpr std::string_view kNoLimitCaption = "No limit time between QSOs";

// The context menu's one entry (and, on Windows, the system menu's), which
// previews the log and opens its report.
inline constexpr std::string_view kPreviewEntry = "Preview and report...";
// The box that names the report when no browser could be started.
std::string reportNotOpenedText(std::string_view reportPath);

// The boxes: their icons, and their captions (a failure's box has the title
// as its caption).
enum class BoxIcon { Error, Information };
inline constexpr std::string_view kErrorCaption = "Error";
inline constexpr std::string_view kInformationCaption = "Information";
inline constexpr std::string_view kConfirmationCaption = "Confirmation";

// Where the window and its controls stand, in pixels at 96 per inch: left and
// top within the client area, then width and height.
namespace layout {
struct Rect {
    int left;
    int top;
    int width;
    int height;
};
inline constexpr int kScreenLeft = 357;
inline constexpr int kScreenTop = 205;
inline constexpr int kClientWidth = 417;
inline constexpr int kClientHeight = 140;
inline constexpr Rect kLabel1{24, 8, 53, 13};
inline constexpr Rect kEdit1{24, 24, 281, 21};
inline constexpr Rect kButton1{320, 24, 75, 25};
inline constexpr Rect kButton4{320, 56, 75, 49};
inline constexpr Rect kProgressBar1{0, 109, 417, 12};
inline constexpr Rect kSpinEdit1{173, 58, 49, 22};
inline constexpr Rect kStatusBar1{0, 121, 417, 19};
inline constexpr Rect kLabel2{40, 56, 123, 26};
inline constexpr Rect kRadioButton1{24, 58, 17, 17};
inline constexpr Rect kRadioButton2{24, 88, 169, 17};
inline constexpr Rect kButton2{248, 56, 59, 49};

// Where the window's frame goes on a screen whose work area (the screen less
// its task bars) is `workArea`: where it was drawn to stand, moved only as far
// as needed to lie within the area, so that a small or highly scaled screen
// still shows Start and Browse. A frame larger than the area keeps its top
// left corner in it. Both rectangles in the same units.
Rect keptOnScreen(const Rect& frame, const Rect& workArea);
}  // namespace layout

// Browse's filter entries: the text the dialog's list shows, and the file
// names the entry shows, a pattern matched in any letter case (logs on Linux
// are called .adi as often as .ADI).
struct FileFilter {
    std::string_view label;
    std::string_view pattern;
};
inline constexpr std::array<FileFilter, 2> kFileFilters = {{
    {"ADIF files (*.ADI)", "*.ADI"},
    {"All files", "*"},
}};
// Browse opens on this entry every time.
inline constexpr std::size_t kFirstFilter = 0;

// The seconds field: the time window as text, kept as typed (the search reads
// the text as it stands) until it loses the focus or an arrow is used.
namespace seconds {
inline constexpr int kMinimum = kmv::kWindowSecondsMinimum;
inline constexpr int kMaximum = kmv::kWindowSecondsMaximum;
inline constexpr int kStart = 60;
// The most digits the field must show in full: those of the maximum.
inline constexpr int kDigits = 5;
static_assert(kMaximum >= 10000 && kMaximum < 100000);

// The text as a whole number (the search's integer conversion); 0 when it is none.
int value(std::string_view text);
// Whether a typed character is taken: digits, signs, the decimal separator.
bool allowed(char32_t c, char32_t decimalSeparator);
// The value after `steps` arrow steps from the text as typed, within range.
int stepped(std::string_view text, int steps);
// The value to show when the field loses the focus: the nearer bound for a
// whole number out of range; nothing when the text stays as it is.
std::optional<int> pulledIntoRange(std::string_view text);
}  // namespace seconds

// The controls that take the keyboard focus. None: the window itself, where a
// key changes nothing.
enum class Control {
    None,
    Edit1,
    Button1,
    Button4,
    SpinEdit1,
    RadioButton1,
    RadioButton2,
    Button2
};

// The controls that take the focus, in tab order, as both windows build and
// walk them: the name the code gives each one, and whether a run locks it.
// The path box, Browse and Start are locked while a run goes on: the run keeps
// its own path, and a second Start must not begin a run inside the first.
struct ControlRow {
    Control control;
    std::string_view name;
    bool lockedDuringRun;
};
inline constexpr std::array<ControlRow, 7> kControls = {{
    {Control::Edit1, "Edit1", true},
    {Control::Button1, "Button1", true},
    {Control::Button4, "Button4", true},
    {Control::SpinEdit1, "SpinEdit1", false},
    {Control::RadioButton1, "RadioButton1", false},
    {Control::RadioButton2, "RadioButton2", false},
    {Control::Button2, "Button2", false},
}};

bool lockedDuringRun(Control control);

// Where the focus goes when a run has ended: a control the user chose during
// the run keeps it; a focus that nothing holds goes back to the control that
// held it when the run began, or to Start when that was Break and Break is
// disabled now.
Control focusAfterRun(Control atStart, Control now, bool breakEnabled);

// The status line during runs. The texts that begin a phase, and the empty
// text that ends a run, are painted as soon as they are set, so that each is
// on screen before its phase's work and pauses; the per-call texts of pairing
// wait for the next event point, which keeps their cost out of the search.
class StatusLine {
  public:
    explicit StatusLine(std::string_view startText = kVersionText)
        : startText_(startText), text_(startText) {}

    // A run has passed Start's check.
    void runBegins() { setThisRun_ = false; }
    // The run sets a text: true when it is to be painted at once.
    bool set(std::string_view text);
    // The run failed. The line keeps the failing phase's text; a run that
    // failed before setting any does not leave an earlier run's phase text
    // standing, which would read as if that search were still going on.
    void runFailed();

    // The latest text.
    const std::string& text() const { return text_; }
    // The text to paint when the screen does not show it yet; it counts as
    // shown from then on.
    std::optional<std::string_view> unpainted();

  private:
    std::string startText_;
    std::string text_;
    bool painted_ = true;
    bool setThisRun_ = false;
};

// The layout was drawn for a narrow 8-point sans. Where the font the system
// gives is wider, it is narrowed in these steps (percent of its own width),
// just enough for the captions to fit their boxes: "Source file:" on one
// line, the seconds label in its two lines, the second radio button's
// caption beside its circle.
inline constexpr int kWidestStretch = 100;
inline constexpr int kNarrowestStretch = 70;
inline constexpr int kStretchStep = 5;

// The room the captions have in the window, in its own pixels: Label1's
// width, Label2's width and height, and the width beside RadioButton2's
// circle.
struct CaptionRoom {
    int sourceLabelWidth;
    int windowLabelWidth;
    int windowLabelHeight;
    int noLimitWidth;
};

// The window's text measurement in the form's font, which the toolkit does.
class TextMeasure {
  public:
    virtual ~TextMeasure() = default;
    // Measures from now on in the font narrowed to `stretch` percent.
    virtual void setStretch(int stretch) = 0;
    virtual int textWidth(std::string_view text) = 0;
    // The height of `text` wrapped at word breaks within `width`.
    virtual int wrappedHeight(std::string_view text, int width) = 0;
};

// Whether the captions fit at the measure's current stretch.
bool captionsFit(TextMeasure& measure, const CaptionRoom& room);
// The widest stretch at which the captions fit, or the narrowest; the
// measure is left at it.
int fittingStretch(TextMeasure& measure, const CaptionRoom& room);

namespace seconds {
// The digits the field shows in full: those of the maximum and one more, so
// that a value typed over the maximum reads in full (not scrolled to its last
// digits) until it is pulled into range. Where that would narrow the font
// below kNarrowestDigitStretch, the maximum's digits only.
inline constexpr int kShownDigits = kDigits + 1;
inline constexpr int kNarrowestDigitStretch = 60;
// The stretch, from `widest` down, at which the widest number of the digits
// shown fits `room` pixels; the measure is left at it.
int digitStretch(TextMeasure& measure, int room, int widest = kWidestStretch);
}  // namespace seconds

}  // namespace kmv::form
