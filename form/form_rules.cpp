/*
 * Holds the window's decisions apart from any toolkit: reading and limiting the seconds field,
 * placing the frame, choosing the focus after a run, narrowing a font until its text fits, and
 * tracking which status text still needs painting. The fitting functions change the TextMeasure
 * they are given, setting a stretch before each measurement and leaving it at the one they return.
 * FormHost drives StatusLine by storing texts with set and fetching them through unpainted when it
 * draws.
 */
#include "form/form_rules.h"

#include <algorithm>
#include <string>

#include "adif/conversions.h"
#include "search/preview.h"
#include "search/run.h"

namespace kmv::form {

std::string caption() {
    return std::string(kTitle) + std::string(64, ' ') + "Velmorasti";
}

namespace seconds {

// Text that does not parse counts as 0, and the functions below judge it as that number.
int value(std::string_view text) {
    return kmv::tryParseInt(text).value_or(0);
}

bool allowed(char32_t c, char32_t decimalSeparator) {
    return (c >= U'0' && c <= U'9') || c == U'+' || c == U'-' || c == decimalSeparator;
}

int stepped(std::string_view text, int steps) {
    // Added in long long so that a value near the int limits cannot overflow before the clamp.
    const long long next = static_cast<long long>(value(text)) + steps;
    return static_cast<int>(std::clamp<long long>(next, kMinimum, kMaximum));
}

std::optional<int> pulledIntoRange(std::string_view text) {
    // A result means the field must be corrected to it; nullopt means its number may stand.
    const int v = value(text);
    if (v < kMinimum || v > kMaximum) {
        return std::clamp(v, kMinimum, kMaximum);
    }
    return std::nullopt;
}

}  // namespace seconds

namespace layout {

Rect keptOnScreen(const Rect& frame, const Rect& workArea) {
    Rect kept = frame;
    // With a work area from 0 to 1000, a frame 300 wide at 900 moves to 700. One 1200 wide gives
    // -200, which the outer max turns into 0: an oversized frame keeps its left and top edges
    // visible.
    kept.left =
        std::max(workArea.left, std::min(frame.left, workArea.left + workArea.width - frame.width));
    kept.top =
        std::max(workArea.top, std::min(frame.top, workArea.top + workArea.height - frame.height));
    return kept;
}

}  // namespace layout

bool lockedDuringRun(Control control) {
    return std::any_of(kControls.begin(), kControls.end(), [control](const ControlRow& row) {
        return row.control == control && row.lockedDuringRun;
    });
}

Control focusAfterRun(Control atStart, Control now, bool breakEnabled) {
    if (now != Control::None) {
        return now;
    }
    // Button2 cannot take the focus back while disabled, so Button4 gets it.
    if (atStart == Control::Button2 && !breakEnabled) {
        return Control::Button4;
    }
    return atStart;
}

bool captionsFit(TextMeasure& measure, const CaptionRoom& room) {
    return measure.textWidth(kSourceLabel) <= room.sourceLabelWidth &&
           measure.wrappedHeight(kWindowLabel, room.windowLabelWidth) <= room.windowLabelHeight &&
           measure.textWidth(kNoLimitCaption) <= room.noLimitWidth;
}

int fittingStretch(TextMeasure& measure, const CaptionRoom& room) {
    for (int stretch = kWidestStretch; stretch > kNarrowestStretch; stretch -= kStretchStep) {
        measure.setStretch(stretch);
        if (captionsFit(measure, room)) {
            return stretch;
        }
    }
    // The narrowest stretch is the fallback and is not measured, so the captions may still not
    // fit.
    measure.setStretch(kNarrowestStretch);
    return kNarrowestStretch;
}

namespace seconds {

int digitStretch(TextMeasure& measure, int room, int widest) {
    // Digits differ in width in most fonts: the widest one repeated.
    const auto fits = [&](int digits) {
        int width = 0;
        for (char digit = '0'; digit <= '9'; ++digit) {
            width = std::max(
                width, measure.textWidth(std::string(static_cast<std::size_t>(digits), digit)));
        }
        return width <= room;
    };
    int stretch = widest;
    // The second digit count is tried, again from the widest stretch, only when the first fails
    // even at the narrowest.
    for (const int digits : {kShownDigits, kDigits}) {
        stretch = widest;
        measure.setStretch(stretch);
        while (stretch > kNarrowestDigitStretch && !fits(digits)) {
            // The max makes the last step land on the narrowest stretch instead of passing it.
            stretch = std::max(kNarrowestDigitStretch, stretch - kStretchStep);
            measure.setStretch(stretch);
        }
        if (fits(digits)) {
            return stretch;
        }
    }
    return stretch;
}

}  // namespace seconds

bool StatusLine::set(std::string_view text) {
    text_.assign(text);
    painted_ = false;
    setThisRun_ = true;
    // True asks the caller to paint at once, as FormHost::status does; other texts wait for its
    // next drawing point.
    return text.empty() || text == kmv::text::kAssembling || text == kmv::text::kSplitting ||
           text == kmv::text::kPairing || text == kmv::text::kPreviewReading ||
           text == kmv::text::kPreviewPairing;
}

void StatusLine::runFailed() {
    // Drops a text left by an earlier run when this one failed before setting its own.
    if (!setThisRun_ && !text_.empty() && text_ != startText_) {
        text_.clear();
        painted_ = false;
    }
}

std::optional<std::string_view> StatusLine::unpainted() {
    if (painted_) {
        return std::nullopt;
    }
    // Handing the text out counts as painting it, so the caller must draw it. The view points into
    // text_ and holds only until that changes.
    painted_ = true;
    return std::string_view(text_);
}

std::string reportNotOpenedText(std::string_view reportPath) {
    return "The report was written to \"" + std::string(reportPath) +
           "\", but no browser could be started to show it.";
}

}  // namespace kmv::form
