/*
 * Measures text through a device context in one font, at a chosen percentage of its natural width.
 * The constructor first selects an unstretched copy to learn the average character width;
 * setStretch derives narrower fonts from that figure, and use swaps each into the context. The
 * context's own font is kept aside, and put back by take or by the destructor.
 */
#include "gdi_measure.h"

#include <algorithm>
#include <string>
#include <utility>

#include "wide_text.h"

namespace kmv::win32 {

GdiMeasure::GdiMeasure(HDC dc, const LOGFONTW& font) : dc_(dc), font_(font) {
    // The natural width, from which a stretch narrows.
    LOGFONTW natural = font_;
    natural.lfWidth = 0;
    HFONT probe = CreateFontIndirectW(&natural);
    HGDIOBJ before = SelectObject(dc_, probe);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc_, &metrics);
    averageWidth_ = metrics.tmAveCharWidth;
    SelectObject(dc_, before);
    DeleteObject(probe);
    use(CreateFontIndirectW(&font_));
}

GdiMeasure::~GdiMeasure() {
    if (current_) {
        SelectObject(dc_, original_);
        DeleteObject(current_);
    }
}

void GdiMeasure::setStretch(int stretch) {
    LOGFONTW narrowed = font_;
    // An lfWidth of 0 means the natural width, so a narrowed width is held to at least 1. An
    // average of 7 at 85 percent gives 595 / 100 = 5.
    narrowed.lfWidth =
        stretch == kmv::form::kWidestStretch ? 0 : std::max(1L, averageWidth_ * stretch / 100);
    use(CreateFontIndirectW(&narrowed));
}

int GdiMeasure::textWidth(std::string_view text) {
    const std::wstring wide = widen(text);
    SIZE size{};
    GetTextExtentPoint32W(dc_, wide.c_str(), static_cast<int>(wide.size()), &size);
    return static_cast<int>(size.cx);
}

int GdiMeasure::wrappedHeight(std::string_view text, int width) {
    const std::wstring wide = widen(text);
    RECT wrapped{0, 0, width, 0};
    DrawTextW(dc_, wide.c_str(), -1, &wrapped, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    return static_cast<int>(wrapped.bottom);
}

HFONT GdiMeasure::take() {
    SelectObject(dc_, original_);
    return std::exchange(current_, nullptr);
}

void GdiMeasure::use(HFONT font) {
    // The new font goes in before the old one is deleted, since a font still selected in a context
    // must not be.
    HGDIOBJ previous = SelectObject(dc_, font);
    if (current_) {
        DeleteObject(current_);
    } else {
        original_ = previous;
    }
    current_ = font;
}

}  // namespace kmv::win32
