// Kermovanthile: finds the QSOs logged more than once in an ADIF log.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <commctrl.h>
#include <ole2.h>

#include "Unit1.h"
#include "application_window.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS |
                                                       ICC_BAR_CLASSES | ICC_UPDOWN_CLASS};
    InitCommonControlsEx(&controls);
    // The file dialog hosts shell views, which need COM on this thread.
    const HRESULT com = OleInitialize(nullptr);

    int exitCode = 1;
    {
        // The task-bar button's owner; without it the main window has its own.
        ApplicationWindow application;
        const HWND owner = application.create(instance) ? application.handle() : nullptr;
        const bool minimized =
            show == SW_MINIMIZE || show == SW_SHOWMINIMIZED || show == SW_SHOWMINNOACTIVE;
        TForm1 Form1;
        if (Form1.create(instance, owner && minimized ? SW_SHOWNORMAL : show, owner)) {
            if (owner) {
                application.setMain(Form1.handle());
                application.show(show);
            }
            MSG msg;
            while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
                if (!Form1.handle() || !IsDialogMessageW(Form1.handle(), &msg)) {
                    TranslateMessage(&msg);
                    DispatchMessageW(&msg);
                }
            }
            exitCode = static_cast<int>(msg.wParam);
        }
    }
    if (SUCCEEDED(com)) {
        OleUninitialize();
    }
    return exitCode;
}
