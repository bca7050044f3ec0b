#include "Unit1.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "platform/win32/text.h"
#include "wide_text.h"

using kmv::win32::toUtf8;
using kmv::win32::widen;

namespace {

constexpr wchar_t kClassName[] = L"Kermovanthile.TForm1";
// The seconds field's arrows, narrower than the system's own.
constexpr int kArrowsWidth = 12;
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;

enum ControlId : int {
    kEdit1 = 101,
    kButton1,
    kButton4,
    kProgressBar1,
    kSpinEdit1,
    kSpinArrows,
    kRadioButton1,
    kRadioButton2,
    kButton2,
    kLabel1,
    kLabel2,
    kStatusBar1,
};

namespace form = kmv::form;
namespace layout = kmv::form::layout;

struct Placement {
    HWND TForm1::*control;
    layout::Rect rect;
};

// The seconds field's edit and arrows share its place; narrow arrows leave
// the edit room for five digits.
constexpr layout::Rect kSecondsText{layout::kSpinEdit1.left, layout::kSpinEdit1.top,
                                    layout::kSpinEdit1.width - kArrowsWidth,
                                    layout::kSpinEdit1.height};
constexpr layout::Rect kSecondsArrows{layout::kSpinEdit1.left + kSecondsText.width,
                                      layout::kSpinEdit1.top, kArrowsWidth,
                                      layout::kSpinEdit1.height};

constexpr std::array<Placement, 12> kPlacements = {{
    {&TForm1::Label1, layout::kLabel1},
    {&TForm1::Edit1, layout::kEdit1},
    {&TForm1::Button1, layout::kButton1},
    {&TForm1::Button4, layout::kButton4},
    {&TForm1::ProgressBar1, layout::kProgressBar1},
    {&TForm1::SpinEdit1, kSecondsText},
    {&TForm1::SpinArrows, kSecondsArrows},
    {&TForm1::StatusBar1, layout::kStatusBar1},
    {&TForm1::Label2, layout::kLabel2},
    {&TForm1::RadioButton1, layout::kRadioButton1},
    {&TForm1::RadioButton2, layout::kRadioButton2},
    {&TForm1::Button2, layout::kButton2},
}};

void beep() {
    MessageBeep(MB_OK);
}

}  // namespace

TForm1::TForm1() = default;

TForm1::~TForm1() {
    if (hwnd_) {
        DestroyWindow(hwnd_);
    }
    if (formFont_) {
        DeleteObject(formFont_);
    }
    if (statusFont_) {
        DeleteObject(statusFont_);
    }
}

bool TForm1::create(HINSTANCE instance, int show) {
    instance_ = instance;
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &TForm1::windowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    windowClass.hIconSm = static_cast<HICON>(
        LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                   GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kClassName;
    if (!RegisterClassExW(&windowClass)) {
        return false;
    }
    const std::wstring caption = widen(kmv::form::caption());
    if (!CreateWindowExW(0, kClassName, caption.c_str(), kStyle, layout::kScreenLeft,
                         layout::kScreenTop, layout::kClientWidth, layout::kClientHeight, nullptr,
                         nullptr, instance, this)) {
        return false;
    }
    // Sized once it knows its monitor's DPI.
    dpi_ = GetDpiForWindow(hwnd_);
    RECT frame{0, 0, scaled(layout::kClientWidth), scaled(layout::kClientHeight)};
    AdjustWindowRectExForDpi(&frame, kStyle, FALSE, 0, dpi_);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    int left = scaled(layout::kScreenLeft);
    int top = scaled(layout::kScreenTop);
    // Kept on its monitor: on a small or highly scaled screen the place
    // drawn for 96 pixels per inch may lie partly off it.
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTOPRIMARY), &monitor)) {
        const RECT& work = monitor.rcWork;
        left = std::max<int>(work.left, std::min<int>(left, work.right - width));
        top = std::max<int>(work.top, std::min<int>(top, work.bottom - height));
    }
    SetWindowPos(hwnd_, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    createControls();
    placeControls();
    FormCreate();
    DragAcceptFiles(hwnd_, TRUE);
    ShowWindow(hwnd_, show);
    UpdateWindow(hwnd_);
    SetFocus(Edit1);
    return true;
}

int TForm1::scaled(int pixels) const {
    return MulDiv(pixels, static_cast<int>(dpi_), USER_DEFAULT_SCREEN_DPI);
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
                      WS_VISIBLE | UDS_ARROWKEYS | UDS_NOTHOUSANDS | UDS_HOTTRACK, kSpinArrows);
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

    SendMessageW(SpinArrows, UDM_SETBUDDY, reinterpret_cast<WPARAM>(SpinEdit1), 0);
    // The arrows' own position is never used; it stays mid-range so that both
    // arrows always report a step.
    SendMessageW(SpinArrows, UDM_SETRANGE32, static_cast<WPARAM>(-1000000), 1000000);
    SendMessageW(SpinArrows, UDM_SETPOS32, 0, 0);
    SetWindowSubclass(SpinEdit1, &TForm1::secondsProc, 1, reinterpret_cast<DWORD_PTR>(this));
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
    SendMessageW(SpinEdit1, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(1, 1));
    if (oldForm) {
        DeleteObject(oldForm);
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
    auto measured = [&](int stretch, auto&& measure) {
        LOGFONTW narrowed = font;
        if (stretch != kmv::form::kWidestStretch) {
            HFONT natural = CreateFontIndirectW(&font);
            HGDIOBJ before = SelectObject(dc, natural);
            TEXTMETRICW metrics{};
            GetTextMetricsW(dc, &metrics);
            SelectObject(dc, before);
            DeleteObject(natural);
            narrowed.lfWidth = std::max(1L, metrics.tmAveCharWidth * stretch / 100);
        }
        HFONT candidate = CreateFontIndirectW(&narrowed);
        HGDIOBJ before = SelectObject(dc, candidate);
        const bool fits = measure();
        SelectObject(dc, before);
        return std::pair(candidate, fits);
    };
    auto width = [&](std::string_view text) {
        const std::wstring w = widen(text);
        SIZE size{};
        GetTextExtentPoint32W(dc, w.c_str(), static_cast<int>(w.size()), &size);
        return static_cast<int>(size.cx);
    };
    const std::wstring label2 = widen(form::kWindowLabel);
    const int radioText = scaled(layout::kRadioButton2.width) -
                          GetSystemMetricsForDpi(SM_CXMENUCHECK, dpi_) - scaled(4);
    auto captionsFit = [&] {
        RECT wrapped{0, 0, scaled(layout::kLabel2.width), 0};
        DrawTextW(dc, label2.c_str(), -1, &wrapped, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
        return width(form::kSourceLabel) <= scaled(layout::kLabel1.width) &&
               wrapped.bottom <= scaled(layout::kLabel2.height) &&
               width(form::kNoLimitCaption) <= radioText;
    };
    HFONT chosen = nullptr;
    kmv::form::fittingStretch([&](int stretch) {
        auto [candidate, fits] = measured(stretch, captionsFit);
        if (fits) {
            chosen = candidate;
        } else {
            DeleteObject(candidate);
        }
        return fits;
    });
    if (!chosen) {
        chosen = measured(kmv::form::kNarrowestStretch, [] { return true; }).first;
    }
    ReleaseDC(hwnd_, dc);
    return chosen;
}

void TForm1::FormCreate() {
    SetWindowTextW(Edit1, L"");
    ShowWindow(ProgressBar1, SW_HIDE);
    drawStatus(form::kVersionText);
    statusLine() = form::StatusLine(form::kVersionText);
}

std::wstring TForm1::text(HWND control) const {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    return text;
}

void TForm1::Button1Click() {
    std::wstring filter;
    for (const kmv::form::FileFilter& entry : kmv::form::kFileFilters) {
        filter += widen(entry.label);
        filter += L'\0';
        filter += widen(entry.pattern);
        filter += L'\0';
    }
    std::vector<wchar_t> name(32768, L'\0');
    chosenFile_.copy(name.data(), std::min(chosenFile_.size(), name.size() - 1));
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = hwnd_;
    dialog.lpstrFilter = filter.c_str();
    dialog.nFilterIndex = static_cast<DWORD>(kmv::form::kFirstFilter + 1);
    dialog.lpstrFile = name.data();
    dialog.nMaxFile = static_cast<DWORD>(name.size());
    // The named file need not exist.
    dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING;
    if (GetOpenFileNameW(&dialog)) {
        chosenFile_ = name.data();
    }
    // A cancel puts back the last file chosen, even over a typed path.
    SetWindowTextW(Edit1, chosenFile_.c_str());
}

void TForm1::Button4Click() {
    startRun(toUtf8(text(Edit1)));
}

void TForm1::Button2Click() {
    breakPressed();
}

kmv::form::Control TForm1::controlOf(HWND hwnd) const {
    using kmv::form::Control;
    const std::array<std::pair<HWND, Control>, 8> controls = {{
        {Edit1, Control::Edit1},
        {Button1, Control::Button1},
        {Button4, Control::Button4},
        {SpinEdit1, Control::SpinEdit1},
        {SpinArrows, Control::SpinEdit1},
        {RadioButton1, Control::RadioButton1},
        {RadioButton2, Control::RadioButton2},
        {Button2, Control::Button2},
    }};
    for (const auto& [h, control] : controls) {
        if (hwnd && h == hwnd) {
            return control;
        }
    }
    return Control::None;
}

HWND TForm1::windowOf(kmv::form::Control control) const {
    using kmv::form::Control;
    switch (control) {
        case Control::Edit1:
            return Edit1;
        case Control::Button1:
            return Button1;
        case Control::Button4:
            return Button4;
        case Control::SpinEdit1:
            return SpinEdit1;
        case Control::RadioButton1:
            return RadioButton1;
        case Control::RadioButton2:
            return RadioButton2;
        case Control::Button2:
            return Button2;
        case Control::None:
            break;
    }
    return nullptr;
}

void TForm1::keepFocusOffDisabled(HWND disabled) {
    // A disabled control that holds the focus leaves the keyboard with
    // nowhere to go; the focus moves before the control is disabled.
    if (GetFocus() != disabled) {
        return;
    }
    if (kmv::form::focusStaysWhenDisabled(running())) {
        SetFocus(hwnd_);  // the window itself, where a key changes nothing
    } else if (HWND next = GetNextDlgTabItem(hwnd_, disabled, FALSE); next && next != disabled) {
        SetFocus(next);
    } else {
        SetFocus(hwnd_);
    }
}

void TForm1::lockForRun(bool locked) {
    if (locked) {
        focusAtStart_ = controlOf(GetFocus());
    }
    for (HWND control : {Edit1, Button1, Button4}) {
        if (kmv::form::lockedDuringRun(controlOf(control))) {
            if (locked) {
                keepFocusOffDisabled(control);
            }
            EnableWindow(control, !locked);
        }
    }
    if (!locked) {
        const auto to = kmv::form::focusAfterRun(focusAtStart_, controlOf(GetFocus()),
                                                 IsWindowEnabled(Button2) != FALSE);
        if (HWND control = windowOf(to)) {
            SetFocus(control);
        }
    }
}

bool TForm1::secondsAllowed(wchar_t c) const {
    wchar_t separator[8] = L".";
    GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, separator, 8);
    const char32_t decimal = separator[0] != L'\0' && separator[1] == L'\0' ? separator[0] : U'.';
    return kmv::form::seconds::allowed(static_cast<char32_t>(c), decimal);
}

void TForm1::stepSeconds(int steps) {
    // The step applies to the value as typed, then the result is pulled into range.
    const int value = kmv::form::seconds::stepped(toUtf8(text(SpinEdit1)), steps);
    SetWindowTextW(SpinEdit1, std::to_wstring(value).c_str());
    SendMessageW(SpinEdit1, EM_SETSEL, 0, -1);
}

void TForm1::pullSecondsIntoRange() {
    if (const auto pulled = kmv::form::seconds::pulledIntoRange(toUtf8(text(SpinEdit1)))) {
        SetWindowTextW(SpinEdit1, std::to_wstring(*pulled).c_str());
    }
}

LRESULT CALLBACK TForm1::secondsProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR,
                                     DWORD_PTR self) {
    return reinterpret_cast<TForm1*>(self)->secondsMessage(hwnd, msg, wp, lp);
}

LRESULT TForm1::secondsMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_GETDLGCODE: {
            // Enter comes to the field (to be refused) instead of pressing a button.
            const auto* key = reinterpret_cast<const MSG*>(lp);
            if (key && key->message == WM_KEYDOWN && key->wParam == VK_RETURN) {
                return DefSubclassProc(hwnd, msg, wp, lp) | DLGC_WANTALLKEYS;
            }
            break;
        }
        case WM_CHAR: {
            const auto c = static_cast<wchar_t>(wp);
            const bool enter = c == L'\r' || c == L'\n';
            // Control characters are editing keys (backspace, Ctrl+C, Ctrl+V...).
            if (enter || (c >= L' ' && c != 0x7f && !secondsAllowed(c))) {
                beep();
                return 0;
            }
            break;
        }
        case WM_PASTE: {
            // Pasted letters are refused as typed ones are.
            bool refused = false;
            if (IsClipboardFormatAvailable(CF_UNICODETEXT) && OpenClipboard(hwnd)) {
                if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
                    if (const auto* pasted = static_cast<const wchar_t*>(GlobalLock(data))) {
                        for (const wchar_t* c = pasted; *c; ++c) {
                            refused = refused || !secondsAllowed(*c);
                        }
                        GlobalUnlock(data);
                    }
                }
                CloseClipboard();
            }
            if (refused) {
                beep();
                return 0;
            }
            break;
        }
        default:
            break;
    }
    return DefSubclassProc(hwnd, msg, wp, lp);
}

LRESULT CALLBACK TForm1::windowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    TForm1* self = nullptr;
    if (msg == WM_NCCREATE) {
        self = static_cast<TForm1*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
        self->hwnd_ = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    } else {
        self = reinterpret_cast<TForm1*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    }
    if (!self) {
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
    return self->onMessage(msg, wp, lp);
}

LRESULT TForm1::onMessage(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_COMMAND: {
            const int id = LOWORD(wp);
            const int code = HIWORD(wp);
            if (code == BN_CLICKED) {
                switch (id) {
                    case kButton1:
                        Button1Click();
                        return 0;
                    case kButton4:
                        Button4Click();
                        return 0;
                    case kButton2:
                        Button2Click();
                        return 0;
                    default:
                        break;
                }
            }
            // A typed value out of range is pulled in when the field loses the
            // focus, which happens before a click on Start is handled.
            if (id == kSpinEdit1 && code == EN_KILLFOCUS) {
                pullSecondsIntoRange();
                return 0;
            }
            return 0;
        }
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lp);
            if (header->idFrom == kSpinArrows && header->code == UDN_DELTAPOS) {
                stepSeconds(reinterpret_cast<const NMUPDOWN*>(lp)->iDelta);
                return TRUE;  // the arrows' own position stays where it is
            }
            break;
        }
        case WM_CTLCOLORSTATIC: {
            // Labels, radio buttons and the locked path box on the window's colour.
            const auto dc = reinterpret_cast<HDC>(wp);
            SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
            SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
        }
        case WM_DROPFILES: {
            const auto drop = reinterpret_cast<HDROP>(wp);
            if (!running() && DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) > 0) {
                std::wstring path(DragQueryFileW(drop, 0, nullptr, 0) + 1, L'\0');
                path.resize(DragQueryFileW(drop, 0, path.data(), static_cast<UINT>(path.size())));
                SetWindowTextW(Edit1, path.c_str());
            }
            DragFinish(drop);
            return 0;
        }
        case WM_ACTIVATE:
            // The focus comes back where it was when the window is active again.
            if (LOWORD(wp) == WA_INACTIVE) {
                focusBeforeDeactivate_ = GetFocus();
            } else if (focusBeforeDeactivate_ && IsWindowEnabled(focusBeforeDeactivate_)) {
                SetFocus(focusBeforeDeactivate_);
                return 0;
            }
            break;
        case WM_DPICHANGED: {
            dpi_ = HIWORD(wp);
            placeControls();
            const auto* suggested = reinterpret_cast<const RECT*>(lp);
            SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top,
                         suggested->right - suggested->left, suggested->bottom - suggested->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_CLOSE:
            // During a run the run goes on to its end; the window closes then.
            if (mayClose()) {
                DestroyWindow(hwnd_);
            }
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        case WM_NCDESTROY:
            SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
            hwnd_ = nullptr;
            break;
        default:
            break;
    }
    return DefWindowProcW(hwnd_, msg, wp, lp);
}

void TForm1::handleEvents() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // For the loop in main, once the run has returned.
            PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        if (!hwnd_ || !IsDialogMessageW(hwnd_, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}

void TForm1::drawBar(kmv::form::BarRange range) {
    if (SendMessageW(ProgressBar1, PBM_GETRANGE, FALSE, 0) != range.maximum) {
        SendMessageW(ProgressBar1, PBM_SETRANGE32, 0, range.maximum);
    }
    SendMessageW(ProgressBar1, PBM_SETPOS, static_cast<WPARAM>(range.value), 0);
}

void TForm1::drawBarVisible(bool visible) {
    ShowWindow(ProgressBar1, visible ? SW_SHOWNA : SW_HIDE);
}

void TForm1::repaintBar() {
    if (IsWindowVisible(ProgressBar1)) {
        UpdateWindow(ProgressBar1);
    }
}

void TForm1::drawStatus(std::string_view text) {
    SendMessageW(StatusBar1, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(widen(text).c_str()));
}

void TForm1::repaintStatus() {
    UpdateWindow(StatusBar1);
}

void TForm1::drawBreakEnabled(bool enabled) {
    if (!enabled) {
        keepFocusOffDisabled(Button2);
    }
    EnableWindow(Button2, enabled);
}

bool TForm1::ask(std::string_view caption, std::string_view text) {
    return MessageBoxW(hwnd_, widen(text).c_str(), widen(caption).c_str(),
                       MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON1 | MB_APPLMODAL) == IDYES;
}

void TForm1::tell(kmv::form::Box box, std::string_view text) {
    const UINT icon = box.icon == form::BoxIcon::Error ? MB_ICONERROR : MB_ICONINFORMATION;
    MessageBoxW(hwnd_, widen(text).c_str(), widen(box.caption).c_str(),
                MB_OK | icon | MB_APPLMODAL);
}

kmv::WindowSettings TForm1::readSettings() {
    return {toUtf8(text(SpinEdit1)), IsDlgButtonChecked(hwnd_, kRadioButton2) == BST_CHECKED};
}

void TForm1::closeWindow() {
    DestroyWindow(hwnd_);
}
