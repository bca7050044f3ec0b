// The program's own window for the task bar and the window switcher: hidden
// (no size), titled with the program's name, and the owner of the main
// window, whose long caption would otherwise name the task-bar button. It
// hands the activation on to the main window, minimises and restores the
// program as a whole and passes a close on.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

class ApplicationWindow final {
  public:
    ApplicationWindow() = default;
    ~ApplicationWindow();
    ApplicationWindow(const ApplicationWindow&) = delete;
    ApplicationWindow& operator=(const ApplicationWindow&) = delete;

    // Creates it, not yet shown; false when the system refuses.
    bool create(HINSTANCE instance);
    HWND handle() const { return hwnd_; }

    // The window it stands for, once that exists.
    void setMain(HWND main) { main_ = main; }
    // Shows the task-bar button; a minimised show minimises the program.
    void show(int show);
    void minimize();

  private:
    static LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    LRESULT onMessage(UINT msg, WPARAM wp, LPARAM lp);

    HWND hwnd_ = nullptr;
    HWND main_ = nullptr;
};
