// The seconds field: the edit's subclass that refuses what the field does not
// take, and the arrows' steps. The rules are form_rules.h's.
#include "Unit1.h"

#include <commctrl.h>

#include <algorithm>

#include "platform/win32/text.h"

using kmv::win32::toUtf8;

namespace {

void beep() {
    MessageBeep(MB_OK);
}

}  // namespace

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

void TForm1::secondsChanged() {
    // Whatever route a change took (typing, the edit's own paste on
    // Shift+Insert or its menu, undo), a text holding a character the field
    // refuses when typed is put back to the last one taken.
    const std::wstring now = text(SpinEdit1);
    if (std::all_of(now.begin(), now.end(), [this](wchar_t c) { return secondsAllowed(c); })) {
        secondsTaken_ = now;
        return;
    }
    SetWindowTextW(SpinEdit1, secondsTaken_.c_str());
    SendMessageW(SpinEdit1, EM_SETSEL, LOWORD(secondsSelection_), HIWORD(secondsSelection_));
    beep();
}

LRESULT TForm1::secondsMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // The selection before an edit that the user started, for a refused
    // change to put back.
    if ((msg >= WM_KEYFIRST && msg <= WM_KEYLAST) || msg == WM_PASTE || msg == WM_UNDO ||
        msg == EM_UNDO) {
        secondsSelection_ = static_cast<DWORD>(SendMessageW(hwnd, EM_GETSEL, 0, 0));
    }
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
