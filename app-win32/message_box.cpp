/*
 * Shows a modal box with an icon, a wrapped text and an OK button, sized to its text at run time.
 * tellBox keeps caption, text, icon and font in a Box on its stack and hands its address to
 * boxProc, which has build create and place the controls on WM_INITDIALOG. The same Box goes on to
 * the OK button's subclass, which copies it to the clipboard on request. It must therefore outlive
 * the window, which the modal call ensures.
 */
#include "message_box.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dialog_template.h"

namespace kmv::win32 {

namespace {

// Pixels at 96 per inch.
constexpr int kMargin = 11;
constexpr int kIconGap = 12;
constexpr int kButtonGap = 12;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
// Room left between the box and the work area's edges.
constexpr int kScreenRoom = 16;
constexpr int kTextId = 100;
constexpr DWORD kBoxStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;

// The static draws its text with these DrawText flags; the box is measured
// with the same, so that the text fills the place measured for it.
constexpr DWORD kTextStyle = SS_LEFT | SS_NOPREFIX | SS_EDITCONTROL;
constexpr UINT kMeasure = DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_EDITCONTROL | DT_NOPREFIX;

// Holds its own copies of the strings, as the views given to tellBox need not end in a null, which
// c_str() guarantees here.
struct Box {
    std::wstring caption;
    std::wstring text;
    TellIcon icon;
    HWND owner;
    HFONT font = nullptr;
};

int scaled(int pixels, UINT dpi) {
    return MulDiv(pixels, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI);
}

HWND child(HWND box, const wchar_t* windowClass, const wchar_t* text, DWORD style, int id,
           const RECT& place) {
    return CreateWindowExW(0, windowClass, text, WS_CHILD | WS_VISIBLE | style, place.left,
                           place.top, place.right - place.left, place.bottom - place.top, box,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                           GetModuleHandleW(nullptr), nullptr);
}

// Ctrl+C or Ctrl+Insert copies the box as the system's box copies itself, for
// a summary's paths to be pasted elsewhere.
void copyBox(HWND hwnd, const Box& box) {
    const std::wstring rule = L"---------------------------\r\n";
    const std::wstring copied =
        rule + box.caption + L"\r\n" + rule + box.text + L"\r\n" + rule + L"OK   \r\n" + rule;
    if (!OpenClipboard(hwnd)) {
        return;
    }
    EmptyClipboard();
    // CF_UNICODETEXT must end in a null character, hence one more: two characters take (2 + 1) * 2
    // = 6 bytes.
    const std::size_t bytes = (copied.size() + 1) * sizeof(wchar_t);
    if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
        if (void* data = GlobalLock(memory)) {
            std::memcpy(data, copied.c_str(), bytes);
            GlobalUnlock(memory);
            // Once this succeeds the system owns the memory and it must not be freed here; on
            // failure it is still ours to free.
            if (!SetClipboardData(CF_UNICODETEXT, memory)) {
                GlobalFree(memory);
            }
        } else {
            GlobalFree(memory);
        }
    }
    CloseClipboard();
}

// Sits on the OK button because that control has the keyboard focus, so the key messages go there
// and not to the dialog. A negative GetKeyState means that Ctrl is held down.
LRESULT CALLBACK okProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR box) {
    if (msg == WM_KEYDOWN && (wp == 'C' || wp == VK_INSERT) && GetKeyState(VK_CONTROL) < 0) {
        copyBox(GetParent(hwnd), *reinterpret_cast<const Box*>(box));
        return 0;
    }
    return DefSubclassProc(hwnd, msg, wp, lp);
}

void build(HWND hwnd, Box& box) {
    const UINT dpi = GetDpiForWindow(hwnd);
    box.font = messageFont(dpi);
    const int iconSize = GetSystemMetricsForDpi(SM_CXICON, dpi);
    // The system's own icons share these numbers with the message box's.
    const auto* iconName = MAKEINTRESOURCEW(box.icon == TellIcon::Error ? 32513 : 32516);
    auto* icon = static_cast<HICON>(
        LoadImageW(nullptr, iconName, IMAGE_ICON, iconSize, iconSize, LR_SHARED));

    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(box.owner ? box.owner : hwnd, MONITOR_DEFAULTTONEAREST),
                    &monitor);
    const RECT& work = monitor.rcWork;
    RECT frame{0, 0, 0, 0};
    // An empty client rectangle leaves just the borders and the caption, whose sizes are needed
    // before the text's width can be limited.
    AdjustWindowRectExForDpi(&frame, kBoxStyle, FALSE, WS_EX_DLGMODALFRAME, dpi);
    const int frameWidth = frame.right - frame.left;
    const int frameHeight = frame.bottom - frame.top;
    const int margin = scaled(kMargin, dpi);
    const int textLeft = margin + iconSize + scaled(kIconGap, dpi);
    // The widest text that still leaves the box inside the work area. At 96 per inch, with a work
    // area of 1920, borders of 16 and an icon of 32, the text starts at 55 and may take 1920 - 16
    // - 55 - 11 - 32 = 1806. A very narrow screen still leaves it a button's width.
    const int widest =
        std::max(scaled(kButtonWidth, dpi), static_cast<int>(work.right - work.left) - frameWidth -
                                                textLeft - margin - 2 * scaled(kScreenRoom, dpi));

    HDC dc = GetDC(hwnd);
    HGDIOBJ before = SelectObject(dc, box.font ? box.font : GetStockObject(DEFAULT_GUI_FONT));
    RECT text{0, 0, widest, 0};
    // Wraps at `widest` and reports the size really taken, so a short text makes a small box.
    DrawTextW(dc, box.text.c_str(), static_cast<int>(box.text.size()), &text, kMeasure);
    SelectObject(dc, before);
    ReleaseDC(hwnd, dc);
    const int textWidth = std::min<int>(text.right, widest);
    const int textHeight = text.bottom;

    const int bodyHeight = std::max(iconSize, textHeight);
    const int buttonWidth = scaled(kButtonWidth, dpi);
    const int buttonHeight = scaled(kButtonHeight, dpi);
    // A very short text must not make the box narrower than its button and margins, 75 + 22 = 97
    // at 96 per inch.
    const int clientWidth = std::max(textLeft + textWidth + margin, buttonWidth + 2 * margin);
    const int clientHeight = margin + bodyHeight + scaled(kButtonGap, dpi) + buttonHeight + margin;

    // A text lower than the icon is centred beside it: 16 against 32 starts 8 below the margin. A
    // taller one starts at the margin, level with the icon's top.
    const int textTop = margin + (bodyHeight - textHeight) / 2;
    HWND picture = child(hwnd, WC_STATICW, nullptr, SS_ICON | SS_REALSIZECONTROL, -1,
                         {margin, margin, margin + iconSize, margin + iconSize});
    SendMessageW(picture, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
    HWND label = child(hwnd, WC_STATICW, box.text.c_str(), kTextStyle, kTextId,
                       {textLeft, textTop, textLeft + textWidth, textTop + textHeight});
    const int buttonLeft = (clientWidth - buttonWidth) / 2;
    const int buttonTop = clientHeight - margin - buttonHeight;
    HWND ok = child(hwnd, WC_BUTTONW, L"OK", WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, IDOK,
                    {buttonLeft, buttonTop, buttonLeft + buttonWidth, buttonTop + buttonHeight});
    // The subclass gets the Box's address, not a copy, for use as long as the button exists.
    SetWindowSubclass(ok, &okProc, 1, reinterpret_cast<DWORD_PTR>(&box));
    for (HWND control : {label, ok}) {
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(box.font), FALSE);
    }

    // Centred on the work area, as the system's box is.
    const int width = clientWidth + frameWidth;
    const int height = clientHeight + frameHeight;
    // A box larger than the work area starts at its left or top edge instead of beyond it, so the
    // caption stays in reach.
    const int left = work.left + std::max<int>(0, (work.right - work.left - width) / 2);
    const int top = work.top + std::max<int>(0, (work.bottom - work.top - height) / 2);
    SetWindowPos(hwnd, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CALLBACK boxProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_INITDIALOG: {
            auto* box = reinterpret_cast<Box*>(lp);
            SetWindowLongPtrW(hwnd, DWLP_USER, lp);
            build(hwnd, *box);
            MessageBeep(box->icon == TellIcon::Error ? MB_ICONERROR : MB_ICONINFORMATION);
            return TRUE;  // the focus goes to OK, the only control that takes it
        }
        // Gives the text and the dialog the same background, so that the label does not stand out
        // as a patch. For these messages a dialog procedure returns the brush itself as its
        // result; a system colour brush belongs to the system and is not deleted.
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORDLG: {
            const auto dc = reinterpret_cast<HDC>(wp);
            SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
            SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
            return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
        }
        case WM_COMMAND:
            // OK, Enter, Space on OK; Escape and the close button come as IDCANCEL.
            if (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL) {
                // Either id just closes the box, as tellBox does not look at the answer.
                EndDialog(hwnd, LOWORD(wp));
                return TRUE;
            }
            break;
        default:
            break;
    }
    return FALSE;
}

}  // namespace

void tellBox(HWND owner, std::wstring_view caption, std::wstring_view text, TellIcon icon) {
    const std::vector<WORD> dialog = emptyDialogTemplate(kBoxStyle, WS_EX_DLGMODALFRAME, caption);

    Box box{std::wstring(caption), std::wstring(text), icon, owner};
    DialogBoxIndirectParamW(GetModuleHandleW(nullptr),
                            reinterpret_cast<const DLGTEMPLATE*>(dialog.data()), owner, &boxProc,
                            reinterpret_cast<LPARAM>(&box));
    // Deleted after the modal call, when the controls drawing with it are gone. It is null if the
    // dialog was not opened or no font was made.
    if (box.font) {
        DeleteObject(box.font);
    }
}

}  // namespace kmv::win32
