// The window's controls: their creation in tab order, places, fonts.
#include "Unit1.h"

#include <commctrl.h>

#include <algorithm>
#include <array>
#include <utility>

#include "form_ids.h"
#include "gdi_measure.h"
#include "wide_text.h"

using kmv::win32::GdiMeasure;
using kmv::win32::widen;
using namespace kmv::win32::form1;

namespace {

// The seconds field's arrows, narrower than the system's own.
constexpr int kArrowsWidth = 12;
// The seconds field's text margins, in pixels at any DPI: the digits start
// right inside the border.
constexpr int kSecondsMargin = 1;

namespace form = kmv::form;
namespace layout = kmv::form::layout;

struct Placement {
    HWND TForm1::*control;
    layout::Rect rect;
};

// The seconds field's edit takes the whole place; the arrows, aligned to its
// right edge by the up-down control itself, sit on the edit's border and
// narrow it. Narrow arrows leave the edit room for five digits.
constexpr layout::Rect kSecondsArrows{
    layout::kSpinEdit1.left + layout::kSpinEdit1.width - kArrowsWidth, layout::kSpinEdit1.top,
    kArrowsWidth, layout::kSpinEdit1.height};

constexpr std::array<Placement, 12> kPlacements = {{
    {&TForm1::Label1, layout::kLabel1},
    {&TForm1::Edit1, layout::kEdit1},
    {&TForm1::Button1, layout::kButton1},
    {&TForm1::Button4, layout::kButton4},
    {&TForm1::ProgressBar1, layout::kProgressBar1},
    {&TForm1::SpinEdit1, layout::kSpinEdit1},
    {&TForm1::SpinArrows, kSecondsArrows},
    {&TForm1::StatusBar1, layout::kStatusBar1},
    {&TForm1::Label2, layout::kLabel2},
    {&TForm1::RadioButton1, layout::kRadioButton1},
    {&TForm1::RadioButton2, layout::kRadioButton2},
    {&TForm1::Button2, layout::kButton2},
}};

// The first radio button has no caption, around which a button draws its
// focus mark; this draws one around the button itself, within the part of it
// that the seconds label (its caption) leaves uncovered. `covered` is the
// width in pixels that the label covers at the button's right edge.
LRESULT CALLBACK focusMarkProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR,
                               DWORD_PTR covered) {
    switch (msg) {
        case WM_PAINT: {
            // The mark is drawn over the whole button, so the whole button is
            // painted first: an inverted line drawn twice would vanish.
            InvalidateRect(hwnd, nullptr, FALSE);
            const LRESULT result = DefSubclassProc(hwnd, msg, wp, lp);
            const auto cues = SendMessageW(hwnd, WM_QUERYUISTATE, 0, 0);
            if (GetFocus() == hwnd && !(cues & UISF_HIDEFOCUS)) {
                RECT mark{};
                GetClientRect(hwnd, &mark);
                mark.right -= static_cast<LONG>(covered);
                HDC dc = GetDC(hwnd);
                DrawFocusRect(dc, &mark);
                ReleaseDC(hwnd, dc);
            }
            return result;
        }
        // The button draws these changes itself, leaving the mark (an inverted
        // dotted line) out or half erased; painted anew it is right.
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
        case WM_UPDATEUISTATE:
        case WM_ENABLE:
        case BM_SETSTATE:
        case BM_SETCHECK: {
            const LRESULT result = DefSubclassProc(hwnd, msg, wp, lp);
            InvalidateRect(hwnd, nullptr, TRUE);
            return result;
        }
        default:
            break;
    }
    return DefSubclassProc(hwnd, msg, wp, lp);
}

}  // namespace

int TForm1::scaled(int pixels) const {
    return MulDiv(pixels, static_cast<int>(dpi_), USER_DEFAULT_SCREEN_DPI);
}

void TForm1::placeWindow() {
    RECT frame{0, 0, scaled(layout::kClientWidth), scaled(layout::kClientHeight)};
    AdjustWindowRectExForDpi(&frame, kStyle, FALSE, 0, dpi_);
    layout::Rect place{scaled(layout::kScreenLeft), scaled(layout::kScreenTop),
                       static_cast<int>(frame.right - frame.left),
                       static_cast<int>(frame.bottom - frame.top)};
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTOPRIMARY), &monitor)) {
        const RECT& work = monitor.rcWork;
        place = layout::keptOnScreen(
            place, {work.left, work.top, work.right - work.left, work.bottom - work.top});
    }
    SetWindowPos(hwnd_, nullptr, place.left, place.top, place.width, place.height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm1::createControls() {
    auto make = [this](const wchar_t* windowClass, std::string_view caption, DWORD style, int id,
                       DWORD exStyle = 0) {
        return CreateWindowExW(exStyle, windowClass, widen(caption).c_str(), WS_CHILD | style, 0, 0,
                               0, 0, hwnd_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                               instance_, nullptr);
    };
    // Created in tab order: the dialog manager moves the focus in creation
    // order. Every focusable control starts a group of its own except the two
    // radio buttons, so that the arrow keys move only between those.
    Edit1 = make(WC_EDITW, "", WS_VISIBLE | WS_TABSTOP | WS_GROUP | ES_AUTOHSCROLL, kEdit1,
                 WS_EX_CLIENTEDGE);
    Button1 = make(WC_BUTTONW, form::kBrowseCaption,
                   WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON, kButton1);
    Button4 = make(WC_BUTTONW, form::kStartCaption,
                   WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON, kButton4);
    ProgressBar1 = make(PROGRESS_CLASSW, "", 0, kProgressBar1);
    SpinEdit1 = make(WC_EDITW, "", WS_VISIBLE | WS_TABSTOP | WS_GROUP | ES_AUTOHSCROLL, kSpinEdit1,
                     WS_EX_CLIENTEDGE);
    // No UDS_SETBUDDYINT: the field keeps its text as typed, and each arrow
    // step is worked out from that text (secondsMessage, UDN_DELTAPOS).
    SpinArrows = make(UPDOWN_CLASSW, "",
                      WS_VISIBLE | UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_NOTHOUSANDS | UDS_HOTTRACK,
                      kSpinArrows);
    // The seconds label overlaps the first radio button, whose caption it is,
    // by a pixel: above it in the window order, so that the button does not
    // paint over the label's first letter.
    Label2 = make(WC_STATICW, form::kWindowLabel, WS_VISIBLE | WS_GROUP | SS_LEFT, kLabel2);
    RadioButton1 = make(WC_BUTTONW, "",
                        WS_VISIBLE | WS_TABSTOP | WS_GROUP | WS_CLIPSIBLINGS | BS_AUTORADIOBUTTON,
                        kRadioButton1);
    RadioButton2 =
        make(WC_BUTTONW, form::kNoLimitCaption, WS_VISIBLE | BS_AUTORADIOBUTTON, kRadioButton2);
    Button2 = make(WC_BUTTONW, form::kBreakCaption,
                   WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON, kButton2);
    Label1 =
        make(WC_STATICW, form::kSourceLabel, WS_VISIBLE | WS_GROUP | SS_LEFTNOWORDWRAP, kLabel1);
    StatusBar1 =
        make(STATUSCLASSNAMEW, "", WS_VISIBLE | CCS_NOPARENTALIGN | CCS_NORESIZE, kStatusBar1);

    // The arrows' own position is never used; it stays mid-range so that both
    // arrows always report a step.
    SendMessageW(SpinArrows, UDM_SETRANGE32, static_cast<WPARAM>(-1000000), 1000000);
    SendMessageW(SpinArrows, UDM_SETPOS32, 0, 0);
    SetWindowSubclass(SpinEdit1, &TForm1::secondsProc, 1, reinterpret_cast<DWORD_PTR>(this));
    for (HWND edit : {Edit1, SpinEdit1}) {
        SetWindowSubclass(edit, &TForm1::editMenuProc, 2, reinterpret_cast<DWORD_PTR>(this));
    }
    SetWindowTextW(SpinEdit1, std::to_wstring(kmv::form::seconds::kStart).c_str());

    SendMessageW(ProgressBar1, PBM_SETRANGE32, 0, 100);
    int parts[] = {-1};
    SendMessageW(StatusBar1, SB_SETPARTS, 1, reinterpret_cast<LPARAM>(parts));
    CheckRadioButton(hwnd_, kRadioButton1, kRadioButton2, kRadioButton1);
    EnableWindow(Button2, FALSE);
}

void TForm1::placeControls() {
    for (const auto& [control, rect] : kPlacements) {
        SetWindowPos(this->*control, nullptr, scaled(rect.left), scaled(rect.top),
                     scaled(rect.width), scaled(rect.height), SWP_NOZORDER | SWP_NOACTIVATE);
    }
    const int covered =
        layout::kRadioButton1.left + layout::kRadioButton1.width - layout::kLabel2.left;
    RemoveWindowSubclass(RadioButton1, &focusMarkProc, 1);
    SetWindowSubclass(RadioButton1, &focusMarkProc, 1,
                      static_cast<DWORD_PTR>(std::max(0, scaled(covered))));
    // The arrows align themselves to the edit as placed now.
    SendMessageW(SpinArrows, UDM_SETBUDDY, reinterpret_cast<WPARAM>(SpinEdit1), 0);

    HFONT oldForm = formFont_;
    formFont_ = makeFormFont();
    // The status line keeps the system's own status-bar font.
    HFONT oldStatus = statusFont_;
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    statusFont_ = nullptr;
    if (SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi_)) {
        statusFont_ = CreateFontIndirectW(&metrics.lfStatusFont);
    }
    for (HWND control : {Label1, Edit1, Button1, Button4, SpinEdit1, Label2, RadioButton1,
                         RadioButton2, Button2}) {
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(formFont_), TRUE);
    }
    if (statusFont_) {
        SendMessageW(StatusBar1, WM_SETFONT, reinterpret_cast<WPARAM>(statusFont_), TRUE);
    }
    HFONT oldSeconds = secondsFont_;
    secondsFont_ = makeSecondsFont();
    if (secondsFont_) {
        SendMessageW(SpinEdit1, WM_SETFONT, reinterpret_cast<WPARAM>(secondsFont_), TRUE);
    }
    // After the font, which may set margins of its own.
    SendMessageW(SpinEdit1, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN,
                 MAKELPARAM(kSecondsMargin, kSecondsMargin));
    for (HFONT old : {oldForm, oldSeconds}) {
        if (old) {
            DeleteObject(old);
        }
    }
    if (oldStatus) {
        DeleteObject(oldStatus);
    }
}

HFONT TForm1::makeFormFont() const {
    // "MS Sans Serif" 8 points: 11 pixels high at 96 pixels per inch.
    LOGFONTW font{};
    font.lfHeight = -MulDiv(8, static_cast<int>(dpi_), 72);
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = DEFAULT_CHARSET;
    wcscpy_s(font.lfFaceName, L"MS Sans Serif");

    HDC dc = GetDC(hwnd_);
    GdiMeasure measure(dc, font);
    const int radioText = scaled(layout::kRadioButton2.width) -
                          GetSystemMetricsForDpi(SM_CXMENUCHECK, dpi_) - scaled(4);
    form::fittingStretch(measure, {scaled(layout::kLabel1.width), scaled(layout::kLabel2.width),
                                   scaled(layout::kLabel2.height), radioText});
    HFONT chosen = measure.take();
    ReleaseDC(hwnd_, dc);
    return chosen;
}

HFONT TForm1::makeSecondsFont() const {
    // None: the form's font as it is.
    RECT client{};
    GetClientRect(SpinEdit1, &client);
    DWORD caret = 1;
    SystemParametersInfoW(SPI_GETCARETWIDTH, 0, &caret, 0);
    const int room = static_cast<int>(client.right) - 2 * kSecondsMargin - static_cast<int>(caret);
    LOGFONTW font{};
    if (!GetObjectW(formFont_, sizeof font, &font)) {
        return nullptr;
    }
    HDC dc = GetDC(SpinEdit1);
    GdiMeasure measure(dc, font);
    HFONT chosen = nullptr;
    if (form::seconds::digitStretch(measure, room) != form::kWidestStretch) {
        chosen = measure.take();
    }
    ReleaseDC(SpinEdit1, dc);
    return chosen;
}
