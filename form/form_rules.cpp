#include "form/form_rules.h"

#include <algorithm>

#include "adif/conversions.h"
#include "search/run.h"

namespace kmv::form {

std::string caption() {
    return std::string(kTitle) + std::string(64, ' ') + "Velmorasti";
}

namespace seconds {

int value(std::string_view text) {
    return kmv::tryParseInt(text).value_or(0);
}

bool allowed(char32_t c, char32_t decimalSeparator) {
    return (c >= U'0' && c <= U'9') || c == U'+' || c == U'-' || c == decimalSeparator;
}

int stepped(std::string_view text, int steps) {
    const long long next = static_cast<long long>(value(text)) + steps;
    return static_cast<int>(std::clamp<long long>(next, kMinimum, kMaximum));
}

std::optional<int> pulledIntoRange(std::string_view text) {
    const int v = value(text);
    if (v < kMinimum || v > kMaximum) {
        return std::clamp(v, kMinimum, kMaximum);
    }
    return std::nullopt;
}

}  // namespace seconds

bool lockedDuringRun(Control control) {
    return control == Control::Edit1 || control == Control::Button1 || control == Control::Button4;
}

bool focusStaysWhenDisabled(bool running) {
    return running;
}

Control focusAfterRun(Control atStart, Control now, bool breakEnabled) {
    if (now != Control::None) {
        return now;
    }
    if (atStart == Control::Button2 && !breakEnabled) {
        return Control::Button4;
    }
    return atStart;
}

bool StatusLine::set(std::string_view text) {
    text_.assign(text);
    painted_ = false;
    setThisRun_ = true;
    return text.empty() || text == kmv::text::kAssembling || text == kmv::text::kSplitting ||
           text == kmv::text::kPairing;
}

void StatusLine::runFailed() {
    if (!setThisRun_ && !text_.empty() && text_ != startText_) {
        text_.clear();
        painted_ = false;
    }
}

std::optional<std::string_view> StatusLine::unpainted() {
    if (painted_) {
        return std::nullopt;
    }
    painted_ = true;
    return std::string_view(text_);
}

}  // namespace kmv::form
