// The window's context menu, from a right click anywhere in its client area,
// the Menu key or Shift+F10, and the system menu: both hold "Preview and
// report..." and "Match options...". The two edit controls would show the system's own edit menu,
// which has no room for the entry; they show this menu instead, with their
// edit commands first, acting through the edit messages so that the seconds
// field refuses a paste of letters as it does any other.
#include "Unit1.h"

#include <commctrl.h>

#include "form/match_options.h"
#include "form_ids.h"
#include "match_options_dialog.h"
#include "platform/win32/text.h"
#include "wide_text.h"

using kmv::win32::widen;
using namespace kmv::win32::form1;

namespace {

// Returned by TrackPopupMenuEx alone: never sent as a WM_COMMAND.
enum EditCommand : UINT { kUndo = 1, kCut, kCopy, kPaste, kDelete, kSelectAll };

struct EditEntry {
    EditCommand command;
    const wchar_t* text;
};

// As the system's edit menu names them.
constexpr EditEntry kEditEntries[] = {
    {kUndo, L"&Undo"},   {kCut, L"Cu&t"},       {kCopy, L"&Copy"},
    {kPaste, L"&Paste"}, {kDelete, L"&Delete"}, {kSelectAll, L"Select &All"},
};

// Which of the edit commands apply now, as in the system's edit menu.
bool editCommandApplies(HWND edit, EditCommand command) {
    DWORD start = 0;
    DWORD end = 0;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    const bool selected = start != end;
    const bool writable = !(GetWindowLongPtrW(edit, GWL_STYLE) & ES_READONLY);
    switch (command) {
        case kUndo:
            return writable && SendMessageW(edit, EM_CANUNDO, 0, 0);
        case kCut:
        case kDelete:
            return writable && selected;
        case kCopy:
            return selected;
        case kPaste:
            return writable && IsClipboardFormatAvailable(CF_UNICODETEXT);
        case kSelectAll: {
            const auto length = static_cast<DWORD>(GetWindowTextLengthW(edit));
            return length > 0 && (start != 0 || end != length);
        }
    }
    return false;
}

void runEditCommand(HWND edit, EditCommand command) {
    switch (command) {
        case kUndo:
            SendMessageW(edit, WM_UNDO, 0, 0);
            break;
        case kCut:
            SendMessageW(edit, WM_CUT, 0, 0);
            break;
        case kCopy:
            SendMessageW(edit, WM_COPY, 0, 0);
            break;
        case kPaste:
            SendMessageW(edit, WM_PASTE, 0, 0);
            break;
        case kDelete:
            SendMessageW(edit, WM_CLEAR, 0, 0);
            break;
        case kSelectAll:
            SendMessageW(edit, EM_SETSEL, 0, -1);
            break;
    }
}

}  // namespace

void TForm1::appendFormEntries(HMENU menu) const {
    AppendMenuW(menu, MF_STRING | (previewEnabled() ? MF_ENABLED : MF_GRAYED), kPreviewCommand,
                widen(kmv::form::kPreviewEntry).c_str());
    AppendMenuW(menu, MF_STRING | (matchOptionsEnabled() ? MF_ENABLED : MF_GRAYED),
                kMatchOptionsCommand, widen(kmv::form::kMatchOptionsEntry).c_str());
}

void TForm1::addEntriesToSystemMenu() {
    HMENU system = GetSystemMenu(hwnd_, FALSE);
    if (!system) {
        return;
    }
    AppendMenuW(system, MF_SEPARATOR, 0, nullptr);
    // Enabled or not as each opens.
    appendFormEntries(system);
}

bool TForm1::runFormEntry(UINT command) {
    switch (command) {
        case kPreviewCommand:
            PreviewClick();
            return true;
        case kMatchOptionsCommand:
            MatchOptionsClick();
            return true;
        default:
            return false;
    }
}

bool TForm1::showContextMenu(HWND source, LPARAM where) {
    RECT client{};
    GetClientRect(hwnd_, &client);
    MapWindowPoints(hwnd_, nullptr, reinterpret_cast<POINT*>(&client), 2);
    // From the keyboard the menu opens below the control with the focus and
    // leaves it uncovered; without one, at the client area's corner.
    const bool fromKeyboard = where == -1;
    RECT exclude{client.left, client.top, client.left, client.top};
    POINT at{client.left, client.top};
    if (fromKeyboard) {
        const HWND focused = GetFocus();
        if (focused && focused != hwnd_ && IsChild(hwnd_, focused)) {
            GetWindowRect(focused, &exclude);
            at = {exclude.left, exclude.bottom};
        }
    } else {
        at = {static_cast<short>(LOWORD(where)), static_cast<short>(HIWORD(where))};
        // The title bar's own menu is the system menu.
        if (!PtInRect(&client, at)) {
            return false;
        }
    }

    const bool isEdit = source == Edit1 || source == SpinEdit1;
    HMENU menu = CreatePopupMenu();
    if (!menu) {
        return true;
    }
    if (isEdit) {
        // The edit's own menu takes the focus to it too.
        if (GetFocus() != source) {
            SetFocus(source);
        }
        for (const EditEntry& entry : kEditEntries) {
            if (entry.command == kCut || entry.command == kSelectAll) {
                AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            }
            const UINT state = editCommandApplies(source, entry.command) ? MF_ENABLED : MF_GRAYED;
            AppendMenuW(menu, MF_STRING | state, entry.command, entry.text);
        }
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    }
    appendFormEntries(menu);

    TPMPARAMS params{};
    params.cbSize = sizeof params;
    params.rcExclude = exclude;
    const auto chosen = static_cast<UINT>(TrackPopupMenuEx(
        menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_LEFTALIGN | TPM_TOPALIGN | TPM_VERTICAL, at.x,
        at.y, hwnd_, &params));
    DestroyMenu(menu);
    if (chosen == kPreviewCommand || chosen == kMatchOptionsCommand) {
        // Run from the window's own handler, as Start is, once the menu and
        // the message that asked for it are done with.
        PostMessageW(hwnd_, WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
    } else if (isEdit && chosen != 0) {
        runEditCommand(source, static_cast<EditCommand>(chosen));
    }
    return true;
}

LRESULT CALLBACK TForm1::editMenuProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR,
                                      DWORD_PTR self) {
    if (msg == WM_CONTEXTMENU) {
        reinterpret_cast<TForm1*>(self)->showContextMenu(hwnd, lp);
        return 0;
    }
    return DefSubclassProc(hwnd, msg, wp, lp);
}

void TForm1::PreviewClick() {
    previewPressed(kmv::win32::toUtf8(text(Edit1)));
}

void TForm1::MatchOptionsClick() {
    if (!matchOptionsEnabled()) {
        return;
    }
    if (const std::optional<kmv::MatchRule> chosen =
            kmv::win32::askMatchOptions(hwnd_, matchOptions())) {
        setMatchOptions(*chosen);
    }
}
