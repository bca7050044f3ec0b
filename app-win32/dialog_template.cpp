/*
 * Lays out a dialog template as 16-bit words and makes the system's message font for a DPI.
 */
#include "dialog_template.h"

namespace kmv::win32 {

std::vector<WORD> emptyDialogTemplate(DWORD style, DWORD exStyle, std::wstring_view caption) {
    // All zero, so the control count is zero too.
    std::vector<WORD> dialog(sizeof(DLGTEMPLATE) / sizeof(WORD), 0);
    auto* header = reinterpret_cast<DLGTEMPLATE*>(dialog.data());
    // Set before the first push_back, which may move the buffer and leave `header` dangling.
    header->style = style;
    header->dwExtendedStyle = exStyle;
    dialog.push_back(0);  // no menu
    dialog.push_back(0);  // the default class
    dialog.insert(dialog.end(), caption.begin(), caption.end());
    dialog.push_back(0);
    return dialog;
}

HFONT messageFont(UINT dpi) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (!SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi)) {
        return nullptr;
    }
    return CreateFontIndirectW(&metrics.lfMessageFont);
}

}  // namespace kmv::win32
