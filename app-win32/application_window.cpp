#include "application_window.h"

#include <string>

#include "form/form_rules.h"
#include "wide_text.h"
#include "window_proc.h"

namespace {

constexpr wchar_t kClassName[] = L"Kermovanthile.Application";

}  // namespace

ApplicationWindow::~ApplicationWindow() {
    if (hwnd_) {
        DestroyWindow(hwnd_);
    }
}

bool ApplicationWindow::create(HINSTANCE instance) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &ApplicationWindow::windowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    windowClass.hIconSm = static_cast<HICON>(
        LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                   GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
    windowClass.lpszClassName = kClassName;
    if (!RegisterClassExW(&windowClass)) {
        return false;
    }
    // No size: it is never seen but as the task-bar button and in the window
    // switcher. A caption and system menu give the button its menu.
    const std::wstring title = kmv::win32::widen(kmv::form::kTitle);
    return CreateWindowExW(0, kClassName, title.c_str(),
                           WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 0, 0, 0, 0, nullptr,
                           nullptr, instance, this) != nullptr;
}

void ApplicationWindow::show(int show) {
    ShowWindow(hwnd_, SW_SHOWNA);
    if (show == SW_MINIMIZE || show == SW_SHOWMINIMIZED || show == SW_SHOWMINNOACTIVE) {
        minimize();
    }
}

void ApplicationWindow::minimize() {
    ShowWindow(hwnd_, SW_MINIMIZE);
}

LRESULT CALLBACK ApplicationWindow::windowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    return kmv::win32::dispatchToOwner(hwnd, msg, wp, lp, &ApplicationWindow::hwnd_,
                                       &ApplicationWindow::onMessage);
}

LRESULT ApplicationWindow::onMessage(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_ACTIVATE:
            // Activated from the task bar or the switcher: the main window,
            // or the box it shows, takes over.
            if (LOWORD(wp) != WA_INACTIVE && !HIWORD(wp) && main_ && IsWindowVisible(main_)) {
                SetActiveWindow(GetLastActivePopup(main_));
                return 0;
            }
            break;
        case WM_SIZE:
            // The main window and its boxes go and come back with the button.
            if (main_ && wp == SIZE_MINIMIZED) {
                ShowOwnedPopups(main_, FALSE);
                ShowWindow(main_, SW_HIDE);
            } else if (main_ && wp == SIZE_RESTORED && !IsWindowVisible(main_)) {
                ShowWindow(main_, SW_SHOW);
                ShowOwnedPopups(main_, TRUE);
                SetActiveWindow(GetLastActivePopup(main_));
            }
            break;
        case WM_CLOSE:
            // The main window decides (a run goes on to its end first).
            if (main_) {
                PostMessageW(main_, WM_CLOSE, 0, 0);
            }
            return 0;
        default:
            break;
    }
    return DefWindowProcW(hwnd_, msg, wp, lp);
}
