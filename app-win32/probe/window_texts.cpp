// For the window tests: what a user reads in a window of the program, which
// the X display cannot tell. Prints one line per control of the top-level
// window captioned as the argument: its class, its identifier, its check
// state (for a check box) and its text, tab-separated, in UTF-8.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/win32/text.h"

namespace {

std::wstring textOf(HWND control) {
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(control, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &length)) {
        return {};
    }
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(control, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                        SMTO_ABORTIFHUNG, 2000, &copied);
    text.resize(copied);
    return text;
}

const char* checkState(HWND control, const std::wstring& windowClass) {
    if (_wcsicmp(windowClass.c_str(), L"Button") != 0) {
        return "-";
    }
    const auto type = GetWindowLongPtrW(control, GWL_STYLE) & BS_TYPEMASK;
    if (type != BS_CHECKBOX && type != BS_AUTOCHECKBOX && type != BS_RADIOBUTTON &&
        type != BS_AUTORADIOBUTTON) {
        return "-";
    }
    DWORD_PTR state = 0;
    SendMessageTimeoutW(control, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 2000, &state);
    return state == BST_CHECKED ? "checked" : "unchecked";
}

BOOL CALLBACK printControl(HWND control, LPARAM) {
    wchar_t windowClass[256] = {};
    GetClassNameW(control, windowClass, 256);
    // Line breaks in a text show as "\n", one control a line.
    std::string text;
    for (char c : kmv::win32::toUtf8(textOf(control))) {
        if (c == '\r') {
            continue;
        }
        text += c == '\n' ? std::string("\\n") : std::string(1, c);
    }
    std::printf("%s\t%d\t%s\t%s\n", kmv::win32::toUtf8(windowClass).c_str(), GetDlgCtrlID(control),
                checkState(control, windowClass), text.c_str());
    return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kmv_window_texts CAPTION\n");
        return 2;
    }
    const HWND window = FindWindowW(nullptr, argv[1]);
    if (!window) {
        std::fprintf(stderr, "no window captioned so\n");
        return 1;
    }
    EnumChildWindows(window, &printControl, 0);
    return 0;
}
