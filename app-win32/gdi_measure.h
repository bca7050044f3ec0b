// Text measured in a font, as the window's controls draw it, at a stretch of
// that font's width: what the caption fitting and the seconds field's font
// need.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string_view>

#include "form/form_rules.h"

namespace kmv::win32 {

class GdiMeasure final : public kmv::form::TextMeasure {
  public:
    // Measures on `dc` in `font` as given until a stretch is set.
    GdiMeasure(HDC dc, const LOGFONTW& font);
    ~GdiMeasure() override;
    GdiMeasure(const GdiMeasure&) = delete;
    GdiMeasure& operator=(const GdiMeasure&) = delete;

    // Percent of the font's natural width (kmv::form::kWidestStretch: as is).
    void setStretch(int stretch) override;
    int textWidth(std::string_view text) override;
    int wrappedHeight(std::string_view text, int width) override;
    // The font measured last, now the caller's.
    HFONT take();

  private:
    void use(HFONT font);

    HDC dc_;
    LOGFONTW font_;
    LONG averageWidth_ = 0;
    HFONT current_ = nullptr;
    HGDIOBJ original_ = nullptr;
};

}  // namespace kmv::win32
