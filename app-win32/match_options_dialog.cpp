// An in-memory dialog run by the system's dialog manager, as the summary box
// is: it disables the owner while open and gives the keyboard handling a
// user expects (Tab order, Enter for OK, the default button, Escape and the
// close button for Cancel) with no resource script, whose texts would copy
// the shared tables. The controls are made and measured once the dialog knows
// its DPI, so that they fit their texts in whatever font the system uses.
#include "match_options_dialog.h"

#include <commctrl.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "dialog_template.h"
#include "form/match_options.h"
#include "wide_text.h"

namespace kmv::win32 {

namespace {

namespace options = kmv::form::options;
using kmv::MatchRule;

// Pixels at 96 per inch.
constexpr int kMargin = 11;
constexpr int kLabelGap = 3;       // the label to its list
constexpr int kListGap = 11;       // the list to the first box
constexpr int kBoxGap = 3;         // between the boxes
constexpr int kButtonsGap = 14;    // the last box to the buttons
constexpr int kButtonGap = 6;      // OK to Cancel
constexpr int kDefaultsGap = 24;   // Defaults, apart from the two that close
constexpr int kButtonWidth = 75;   // at least
constexpr int kButtonHeight = 23;  // at least
constexpr int kButtonPadding = 10;
constexpr int kCheckGap = 8;  // the check mark to its text, and room to spare
constexpr int kListArrow = 24;
constexpr int kTipWidth = 360;

// The boxes take ids from 101 upwards in table order, so a twentieth box would collide with
// kDefaultsId.
enum ControlId : int { kModeId = 100, kFirstBoxId = 101, kDefaultsId = 120 };

constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;

// Lives on askMatchOptions' stack for the whole modal call; the dialog procedure reaches it
// through DWLP_USER. `rule` goes in as the options to show and is overwritten on OK alone.
struct Dialog {
    MatchRule rule;
    HWND owner = nullptr;
    HFONT font = nullptr;
    HWND mode = nullptr;
    std::array<HWND, options::kBoxes.size()> boxes{};
    std::wstring modeTip;  // the list's tip: its choice's
};

// MulDiv rounds to the nearest: 11 pixels at 144 per inch are 16.5, so 17.
int scaled(int pixels, UINT dpi) {
    return MulDiv(pixels, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI);
}

// Made with no size or place, since build can measure the texts only once the font is known. For a
// child window the menu argument carries the control's id.
HWND child(HWND dialog, const wchar_t* windowClass, const std::wstring& text, DWORD style, int id) {
    return CreateWindowExW(0, windowClass, text.c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0,
                           dialog, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                           GetModuleHandleW(nullptr), nullptr);
}

SIZE textSize(HDC dc, const std::wstring& text) {
    // DT_CALCRECT draws nothing and grows the rectangle from zero, so its right and bottom are the
    // size. An ampersand is measured as an ordinary character.
    RECT measured{0, 0, 0, 0};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &measured,
              DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    return {measured.right, measured.bottom};
}

void place(HWND control, int left, int top, int width, int height) {
    SetWindowPos(control, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Sets the controls from `rule` and leaves dialog.rule alone, so it serves both the opening state
// and the Defaults button.
void show(const Dialog& dialog, const MatchRule& rule) {
    SendMessageW(dialog.mode, CB_SETCURSEL, options::modeRow(rule.mode), 0);
    for (std::size_t i = 0; i < options::kBoxes.size(); ++i) {
        SendMessageW(dialog.boxes[i], BM_SETCHECK,
                     rule.*options::kBoxes[i].option ? BST_CHECKED : BST_UNCHECKED, 0);
    }
}

// Reads the controls back into a fresh MatchRule, the reverse of show. An option that has no
// control here comes back at its default.
MatchRule shown(const Dialog& dialog) {
    MatchRule rule;
    const auto row = SendMessageW(dialog.mode, CB_GETCURSEL, 0, 0);
    // With nothing selected the list answers CB_ERR, which is negative; the mode then stays at its
    // default. The row can index the table because build adds the choices in table order to an
    // unsorted list.
    if (row >= 0 && static_cast<std::size_t>(row) < options::kModeChoices.size()) {
        rule.mode = options::kModeChoices[static_cast<std::size_t>(row)].level;
    }
    for (std::size_t i = 0; i < options::kBoxes.size(); ++i) {
        rule.*options::kBoxes[i].option =
            SendMessageW(dialog.boxes[i], BM_GETCHECK, 0, 0) == BST_CHECKED;
    }
    return rule;
}

// A tip for `control`; the list's asks for its text when it shows, the
// choice's at that moment.
void addTip(HWND tips, HWND dialog, HWND control, const std::wstring* text) {
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    // TTF_SUBCLASS lets the tip window watch the control's mouse messages itself, so the dialog
    // need not relay them. TTF_IDISHWND makes uId the control's window handle, which is what
    // dialogProc compares idFrom with.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = dialog;
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    tool.lpszText = text ? const_cast<wchar_t*>(text->c_str()) : LPSTR_TEXTCALLBACKW;
    SendMessageW(tips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

// Works in a fixed order: the font, the controls, their font, the measuring, the placing, and last
// the dialog's own size and position, which depend on all the widths and heights before. It runs
// once, from WM_INITDIALOG.
void build(HWND hwnd, Dialog& dialog) {
    const UINT dpi = GetDpiForWindow(hwnd);
    dialog.font = messageFont(dpi);
    // Measured in the font drawn in, the system's stock one when it names none.
    const HFONT font =
        dialog.font ? dialog.font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));

    // In tab order.
    HWND label = child(hwnd, WC_STATICW, widen(options::kModeLabel), SS_LEFT | SS_NOPREFIX, -1);
    dialog.mode = child(hwnd, WC_COMBOBOXW, L"",
                        WS_TABSTOP | WS_GROUP | WS_VSCROLL | CBS_DROPDOWNLIST, kModeId);
    // The converted texts are kept, as the same strings are measured further down.
    std::vector<std::wstring> choices;
    for (const options::ModeChoice& choice : options::kModeChoices) {
        choices.push_back(widen(choice.label));
        SendMessageW(dialog.mode, CB_ADDSTRING, 0,
                     reinterpret_cast<LPARAM>(choices.back().c_str()));
    }
    std::vector<std::wstring> boxTexts;
    for (std::size_t i = 0; i < options::kBoxes.size(); ++i) {
        boxTexts.push_back(widen(options::kBoxes[i].label));
        // Automatic check boxes flip their own mark on a click, so dialogProc has no case for
        // them. WS_GROUP on the first one ends the list's group and starts theirs, which bounds
        // the arrow keys.
        dialog.boxes[i] = child(hwnd, WC_BUTTONW, boxTexts.back(),
                                WS_TABSTOP | (i == 0 ? WS_GROUP : 0) | BS_AUTOCHECKBOX,
                                kFirstBoxId + static_cast<int>(i));
    }
    const std::array<std::wstring, 3> buttonTexts = {widen(options::kDefaults), widen(options::kOk),
                                                     widen(options::kCancel)};
    HWND defaults = child(hwnd, WC_BUTTONW, buttonTexts[0], WS_TABSTOP | WS_GROUP, kDefaultsId);
    HWND ok = child(hwnd, WC_BUTTONW, buttonTexts[1], WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK);
    HWND cancel = child(hwnd, WC_BUTTONW, buttonTexts[2], WS_TABSTOP, IDCANCEL);

    std::vector<HWND> all = {label, dialog.mode, defaults, ok, cancel};
    all.insert(all.end(), dialog.boxes.begin(), dialog.boxes.end());
    for (HWND control : all) {
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }

    // Every size from the texts in the font they are drawn in.
    HDC dc = GetDC(hwnd);
    // The previous font goes back into the context before its release, so that the dialog's font
    // is no longer selected there when it comes to be deleted.
    HGDIOBJ before = SelectObject(dc, font);
    const SIZE labelSize = textSize(dc, widen(options::kModeLabel));
    int listWidth = 0;
    for (const std::wstring& choice : choices) {
        listWidth = std::max<int>(listWidth, textSize(dc, choice).cx);
    }
    // The closed field needs room for its arrow button beside the longest choice.
    listWidth += scaled(kListArrow, dpi);
    // The menu check mark's width stands for the box's square at this DPI.
    const int check = GetSystemMetricsForDpi(SM_CXMENUCHECK, dpi);
    int boxWidth = 0;
    int boxHeight = 0;
    for (const std::wstring& text : boxTexts) {
        const SIZE size = textSize(dc, text);
        boxWidth = std::max<int>(boxWidth, check + scaled(kCheckGap, dpi) + size.cx);
        // All boxes share one height, that of the taller of mark and text plus some air: a mark of
        // 15 and a text of 16 give 20 at 96 per inch.
        boxHeight = std::max<int>(boxHeight, std::max<int>(check, size.cy) + scaled(4, dpi));
    }
    int buttonWidth = scaled(kButtonWidth, dpi);
    int buttonHeight = scaled(kButtonHeight, dpi);
    for (const std::wstring& text : buttonTexts) {
        const SIZE size = textSize(dc, text);
        // The three buttons share one size, which grows from the usual minimum when a text needs
        // more: a text 70 wide makes them 70 + 20 = 90 at 96 per inch.
        buttonWidth = std::max<int>(buttonWidth, size.cx + 2 * scaled(kButtonPadding, dpi));
        buttonHeight = std::max<int>(buttonHeight, size.cy + scaled(8, dpi));
    }
    SelectObject(dc, before);
    ReleaseDC(hwnd, dc);

    const int margin = scaled(kMargin, dpi);
    const int buttonsWidth = 3 * buttonWidth + scaled(kButtonGap, dpi) + scaled(kDefaultsGap, dpi);
    // The widest row decides. With buttons at their minimum, the button row asks for 3 * 75 + 6 +
    // 24 = 255 at 96 per inch.
    const int width = std::max({static_cast<int>(labelSize.cx), listWidth, boxWidth, buttonsWidth});

    int top = margin;
    place(label, margin, top, width, labelSize.cy);
    top += labelSize.cy + scaled(kLabelGap, dpi);
    // A drop-down list's height is its list's too; the system sizes the
    // closed field to the font.
    place(dialog.mode, margin, top, width, 0);
    RECT field{};
    GetWindowRect(dialog.mode, &field);
    const int fieldHeight = field.bottom - field.top;
    const auto itemHeight = static_cast<int>(SendMessageW(dialog.mode, CB_GETITEMHEIGHT, 0, 0));
    // Now that the closed field's height is known, the control is sized again with room for every
    // choice when it drops down. A field of 23 with four items of 15 gets 23 + 60 + 4 = 87, while
    // the layout below goes on from the 23.
    place(dialog.mode, margin, top, width,
          fieldHeight + static_cast<int>(choices.size()) * itemHeight + scaled(4, dpi));
    top += fieldHeight + scaled(kListGap, dpi);
    for (HWND box : dialog.boxes) {
        place(box, margin, top, boxWidth, boxHeight);
        top += boxHeight + scaled(kBoxGap, dpi);
    }
    // The loop has already added one box gap after the last box, so only the rest is added here: 3
    // + 11 = 14 at 96 per inch.
    top += scaled(kButtonsGap - kBoxGap, dpi);
    place(defaults, margin, top, buttonWidth, buttonHeight);
    const int right = margin + width;
    place(cancel, right - buttonWidth, top, buttonWidth, buttonHeight);
    // OK and Cancel are placed from the right edge and Defaults from the left, so extra width goes
    // between Defaults and OK. At the minimum width of 255, OK starts at 266 - 150 - 6 = 110, and
    // Defaults ends at 86, leaving the 24 of kDefaultsGap.
    place(ok, right - 2 * buttonWidth - scaled(kButtonGap, dpi), top, buttonWidth, buttonHeight);
    const int clientWidth = width + 2 * margin;
    const int clientHeight = top + buttonHeight + margin;

    HWND tips = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    // Without a tip window the dialog still works, just with no tips.
    if (tips) {
        // Setting a maximum width also makes long tips wrap on to several lines.
        SendMessageW(tips, TTM_SETMAXTIPWIDTH, 0, scaled(kTipWidth, dpi));
        addTip(tips, hwnd, dialog.mode, nullptr);
        for (std::size_t i = 0; i < options::kBoxes.size(); ++i) {
            const std::wstring tip = widen(options::kBoxes[i].tip);
            addTip(tips, hwnd, dialog.boxes[i], &tip);
        }
    }

    // Over the middle of the window it belongs to, within the work area.
    RECT frame{0, 0, clientWidth, clientHeight};
    // Grows the client rectangle to the whole window, with the styles the template was made with.
    // Left and top turn negative, so the sizes below are differences.
    AdjustWindowRectExForDpi(&frame, kDialogStyle, FALSE, WS_EX_DLGMODALFRAME, dpi);
    const int frameWidth = frame.right - frame.left;
    const int frameHeight = frame.bottom - frame.top;
    RECT over{};
    GetWindowRect(dialog.owner ? dialog.owner : hwnd, &over);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromRect(&over, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& work = monitor.rcWork;
    // An owner from 100 to 500 and a frame of 300 give a left edge of (600 - 300) / 2 = 150. The
    // inner max keeps the upper bound from falling below the lower one, which std::clamp requires;
    // a dialog wider than the work area then starts at its left edge.
    const int left = std::clamp<int>((over.left + over.right - frameWidth) / 2, work.left,
                                     std::max<int>(work.left, work.right - frameWidth));
    const int topEdge = std::clamp<int>((over.top + over.bottom - frameHeight) / 2, work.top,
                                        std::max<int>(work.top, work.bottom - frameHeight));
    SetWindowPos(hwnd, nullptr, left, topEdge, frameWidth, frameHeight,
                 SWP_NOZORDER | SWP_NOACTIVATE);

    show(dialog, dialog.rule);
    SetFocus(dialog.mode);
}

INT_PTR CALLBACK dialogProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // Null until WM_INITDIALOG has stored the pointer; messages that arrive sooner must not use
    // it.
    auto* dialog = reinterpret_cast<Dialog*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    switch (msg) {
        case WM_INITDIALOG:
            // Stored before build runs, because giving the list the focus there already sends a
            // notification back to this procedure.
            SetWindowLongPtrW(hwnd, DWLP_USER, lp);
            build(hwnd, *reinterpret_cast<Dialog*>(lp));
            return FALSE;  // the focus is set: on the list
        case WM_COMMAND:
            if (!dialog) {
                break;
            }
            switch (LOWORD(wp)) {
                case IDOK:
                    // Read while the controls still exist, as they go once the dialog closes.
                    dialog->rule = shown(*dialog);
                    EndDialog(hwnd, IDOK);
                    return TRUE;
                // Escape and the close button come as IDCANCEL.
                case IDCANCEL:
                    EndDialog(hwnd, IDCANCEL);
                    return TRUE;
                case kDefaultsId:
                    if (HIWORD(wp) == BN_CLICKED) {
                        // Changes only what the controls show; Cancel afterwards still drops it.
                        show(*dialog, MatchRule{});
                        return TRUE;
                    }
                    break;
                default:
                    break;
            }
            break;
        case WM_NOTIFY: {
            auto* header = reinterpret_cast<NMHDR*>(lp);
            if (dialog && header->code == TTN_GETDISPINFOW &&
                header->idFrom == reinterpret_cast<UINT_PTR>(dialog->mode)) {
                const auto row = SendMessageW(dialog->mode, CB_GETCURSEL, 0, 0);
                // The text is held in the Dialog because the tip window reads it after this
                // handler has returned; a local string would be gone by then. With no row selected
                // it stays empty.
                dialog->modeTip.clear();
                if (row >= 0 && static_cast<std::size_t>(row) < options::kModeChoices.size()) {
                    dialog->modeTip =
                        widen(options::kModeChoices[static_cast<std::size_t>(row)].tip);
                }
                reinterpret_cast<NMTTDISPINFOW*>(lp)->lpszText = dialog->modeTip.data();
                return TRUE;
            }
            break;
        }
        default:
            break;
    }
    return FALSE;
}

}  // namespace

std::optional<MatchRule> askMatchOptions(HWND owner, const MatchRule& current) {
    const std::vector<WORD> dialogTemplate =
        emptyDialogTemplate(kDialogStyle, WS_EX_DLGMODALFRAME, widen(options::kCaption));
    Dialog dialog;
    dialog.rule = current;
    dialog.owner = owner;
    // Returns only after the dialog has closed, so the template and `dialog` can be locals, and
    // the font is deleted when no control draws with it any more.
    const INT_PTR answer = DialogBoxIndirectParamW(
        GetModuleHandleW(nullptr), reinterpret_cast<const DLGTEMPLATE*>(dialogTemplate.data()),
        owner, &dialogProc, reinterpret_cast<LPARAM>(&dialog));
    if (dialog.font) {
        DeleteObject(dialog.font);
    }
    // A dialog that could not be opened answers 0 or -1 and so counts as cancelled too.
    if (answer != IDOK) {
        return std::nullopt;
    }
    return dialog.rule;
}

}  // namespace kmv::win32
