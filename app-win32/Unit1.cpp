/*
 * Runs the main window: creates the frame and its controls, then turns window messages into calls
 * on the form rules inherited from FormHost. windowProc hands messages to onMessage, where
 * returning ends the handling and breaking passes the message on to DefWindowProcW. The rules call
 * back through overrides such as chooseFile, handleEvents and closeWindow. handleEvents dispatches
 * messages while a run is still on the stack, so a handler can be entered in the middle of a run
 * and has to allow for that.
 */
#include "Unit1.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>

#include <algorithm>
#include <vector>

#include "form_ids.h"
#include "platform/win32/text.h"
#include "wide_text.h"
#include "window_proc.h"

using kmv::win32::toUtf8;
using kmv::win32::widen;
using namespace kmv::win32::form1;

namespace {

constexpr wchar_t kClassName[] = L"Kermovanthile.TForm1";

namespace form = kmv::form;
namespace layout = kmv::form::layout;

}  // namespace

TForm1::TForm1() = default;

// The window goes before the fonts: WM_SETFONT does not hand a font over, so the controls would
// otherwise still refer to deleted ones.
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
    if (secondsFont_) {
        DeleteObject(secondsFont_);
    }
}

bool TForm1::create(HINSTANCE instance, int show, HWND owner) {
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
    // A class brush may be a system colour's index plus one, which keeps index 0 apart from no
    // brush.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kClassName;
    if (!RegisterClassExW(&windowClass)) {
        return false;
    }
    const std::wstring caption = widen(kmv::form::caption());
    // The handle is not stored here: `this` travels with the creation, and dispatchToOwner fills
    // hwnd_ through the member pointer it is given. The lines below rely on that.
    if (!CreateWindowExW(0, kClassName, caption.c_str(), kStyle, layout::kScreenLeft,
                         layout::kScreenTop, layout::kClientWidth, layout::kClientHeight, owner,
                         nullptr, instance, this)) {
        return false;
    }
    // Sized once it knows its monitor's DPI.
    dpi_ = GetDpiForWindow(hwnd_);
    // This order matters: both place functions scale by dpi_, and placeControls moves and measures
    // controls that createControls makes with no size.
    placeWindow();
    createControls();
    placeControls();
    FormCreate();
    addEntriesToSystemMenu();
    DragAcceptFiles(hwnd_, TRUE);
    ShowWindow(hwnd_, show);
    UpdateWindow(hwnd_);
    SetFocus(Edit1);
    return true;
}

void TForm1::FormCreate() {
    SetWindowTextW(Edit1, L"");
    ShowWindow(ProgressBar1, SW_HIDE);
    // The bar and the kept status line start from the same text, so that they begin in step.
    drawStatus(form::kVersionText);
    statusLine() = form::StatusLine(form::kVersionText);
}

std::wstring TForm1::text(HWND control) const {
    // The length leaves out the terminating null, for which one more character is reserved. A text
    // of 7 gets a buffer of 8, GetWindowTextW reports 7 copied, and the string shrinks to 7; an
    // empty field ends as an empty string.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    return text;
}

void TForm1::Button1Click() {
    browsePressed();
}

// Gives the chosen path in UTF-8, or nothing when the dialog is cancelled or fails; the two are
// not told apart.
std::optional<std::string> TForm1::chooseFile(const std::string& last) {
    std::wstring filter;
    // The dialog wants label and pattern pairs, each text ended by a null, and one more null after
    // the last. That final one is the terminator c_str() adds.
    for (const kmv::form::FileFilter& entry : kmv::form::kFileFilters) {
        filter += widen(entry.label);
        filter += L'\0';
        filter += widen(entry.pattern);
        filter += L'\0';
    }
    const std::wstring opening = widen(last);
    // The buffer serves both ways: it holds the path to open with and receives the choice. At most
    // 32767 characters are copied in, so the last null stays.
    std::vector<wchar_t> name(32768, L'\0');
    opening.copy(name.data(), std::min(opening.size(), name.size() - 1));
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = hwnd_;
    dialog.lpstrFilter = filter.c_str();
    // The dialog counts filters from 1, the table from 0: entry 0 is passed as 1.
    dialog.nFilterIndex = static_cast<DWORD>(kmv::form::kFirstFilter + 1);
    dialog.lpstrFile = name.data();
    dialog.nMaxFile = static_cast<DWORD>(name.size());
    // The named file need not exist.
    dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING;
    if (!GetOpenFileNameW(&dialog)) {
        return std::nullopt;
    }
    return toUtf8(name.data());
}

void TForm1::Button4Click() {
    startRun(toUtf8(text(Edit1)));
}

void TForm1::Button2Click() {
    breakPressed();
}

LRESULT CALLBACK TForm1::windowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    return kmv::win32::dispatchToOwner(hwnd, msg, wp, lp, &TForm1::hwnd_, &TForm1::onMessage);
}

LRESULT TForm1::onMessage(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_COMMAND: {
            const int id = LOWORD(wp);
            const int code = HIWORD(wp);
            // A menu's command comes without a control.
            if (lp == 0 && runFormEntry(static_cast<UINT>(id))) {
                return 0;
            }
            // BN_CLICKED is 0, which is also the code of a menu command that runFormEntry did not
            // take; its id then matches none of the buttons.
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
            if (id == kSpinEdit1 && code == EN_CHANGE) {
                // This also runs when createControls writes the starting number, since setting an
                // edit's text by program sends EN_CHANGE too.
                secondsChanged();
                return 0;
            }
            return 0;
        }
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lp);
            if (header->idFrom == kSpinArrows && header->code == UDN_DELTAPOS) {
                // iDelta is signed and can grow beyond one step while an arrow is held down.
                stepSeconds(reinterpret_cast<const NMUPDOWN*>(lp)->iDelta);
                return TRUE;  // the arrows' own position stays where it is
            }
            break;
        }
        case WM_CONTEXTMENU:
            // When this is false the point lies outside the client area, and DefWindowProcW goes
            // on to show the system menu.
            if (showContextMenu(reinterpret_cast<HWND>(wp), lp)) {
                return 0;
            }
            break;
        case WM_INITMENUPOPUP:
            if (HIWORD(lp)) {  // the system menu
                const auto menu = reinterpret_cast<HMENU>(wp);
                // The entries were added once, at creation, so their state is brought up to date
                // at each opening.
                EnableMenuItem(menu, kPreviewCommand,
                               MF_BYCOMMAND | (previewEnabled() ? MF_ENABLED : MF_GRAYED));
                EnableMenuItem(menu, kMatchOptionsCommand,
                               MF_BYCOMMAND | (matchOptionsEnabled() ? MF_ENABLED : MF_GRAYED));
            }
            break;
        case WM_CTLCOLORSTATIC: {
            // Labels, radio buttons and the locked path box on the window's colour.
            const auto dc = reinterpret_cast<HDC>(wp);
            SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
            SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
            // This brush belongs to the system, so it may be handed out at every paint and is not
            // deleted.
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
        }
        case WM_DROPFILES: {
            const auto drop = reinterpret_cast<HDROP>(wp);
            // The index 0xFFFFFFFF asks for the number of files. Of several dropped together the
            // first is taken, and a drop during a run changes nothing.
            if (!running() && DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) > 0) {
                // Without a buffer the call gives the length less its null, hence the extra
                // character; the second call copies the path and gives the length to keep.
                std::wstring path(DragQueryFileW(drop, 0, nullptr, 0) + 1, L'\0');
                path.resize(DragQueryFileW(drop, 0, path.data(), static_cast<UINT>(path.size())));
                SetWindowTextW(Edit1, path.c_str());
            }
            // Frees the drop's memory, whether or not its path was used.
            DragFinish(drop);
            return 0;
        }
        case WM_ACTIVATE:
            // The focus comes back where it was when the window is active again.
            if (LOWORD(wp) == WA_INACTIVE) {
                focusBeforeDeactivate_ = GetFocus();
            } else if (focusBeforeDeactivate_ && IsWindowEnabled(focusBeforeDeactivate_)) {
                SetFocus(focusBeforeDeactivate_);
                // DefWindowProcW would move the focus to the window itself, undoing the line
                // above.
                return 0;
            }
            break;
        case WM_DPICHANGED: {
            dpi_ = HIWORD(wp);
            // The controls' places depend on dpi_ and not on the frame's size, so they can move
            // before the frame does. At 144 DPI a width of 12 becomes 18.
            placeControls();
            const auto* suggested = reinterpret_cast<const RECT*>(lp);
            SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top,
                         suggested->right - suggested->left, suggested->bottom - suggested->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_SYSCOMMAND:
            // The low four bits are the system's own and are masked off before comparing: 0xF023
            // counts as 0xF020, SC_MINIMIZE.
            if (runFormEntry(static_cast<UINT>(wp & 0xFFF0))) {
                return 0;
            }
            // The program minimises as a whole, to its task-bar button.
            if ((wp & 0xFFF0) == SC_MINIMIZE) {
                if (HWND owner = GetWindow(hwnd_, GW_OWNER)) {
                    // The owner's WM_SIZE handler then hides this window. Returning keeps
                    // DefWindowProcW from minimising this window by itself as well.
                    ShowWindow(owner, SW_MINIMIZE);
                    return 0;
                }
            }
            break;
        case WM_CLOSE:
            // During a run the run goes on to its end; the window closes then.
            if (mayClose()) {
                DestroyWindow(hwnd_);
            }
            // Returned in both cases, because DefWindowProcW would destroy the window on WM_CLOSE
            // whatever mayClose said.
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            break;
    }
    return DefWindowProcW(hwnd_, msg, wp, lp);
}

// Handles what is waiting for any window of the thread and returns as soon as the queue is empty,
// without waiting for more.
void TForm1::handleEvents() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // For the loop in main, once the run has returned.
            PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        // IsDialogMessageW moves the focus on Tab and the arrow keys. A message it has taken must
        // not be dispatched a second time.
        if (!hwnd_ || !IsDialogMessageW(hwnd_, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}

// Destroys the window directly, without the mayClose question that WM_CLOSE asks.
void TForm1::closeWindow() {
    DestroyWindow(hwnd_);
}

bool TForm1::openReport(const std::string& path) {
    const std::optional<std::wstring> wide = kmv::win32::toWide(path);
    // A path that does not convert counts as not opened, and the shell is not asked.
    if (!wide) {
        return false;
    }
    // The shell answers with a value above 32 when it started a program.
    const auto started = reinterpret_cast<INT_PTR>(
        ShellExecuteW(hwnd_, L"open", wide->c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    return started > 32;
}
