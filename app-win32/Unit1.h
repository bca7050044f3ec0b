// The main window, native Win32: the source path, the time window, Start,
// Break, and the preview and the match options from its context menu. The
// rules, the run's host among them, are the Qt window's too (form_rules.h,
// form_host.h) and the engine's; this holds the controls and their drawing.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "form/form_host.h"
#include "form/form_rules.h"

class TForm1 final : private kmv::form::FormHost {
  public:
    TForm1();
    ~TForm1() override;
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    // Creates the window and its controls, owned by `owner` (which carries
    // the task-bar button) when there is one; false when the system refuses.
    bool create(HINSTANCE instance, int show, HWND owner);
    HWND handle() const { return hwnd_; }

    // The controls, named as the rest of the program refers to them.
    HWND Label1 = nullptr;
    HWND Edit1 = nullptr;
    HWND Button1 = nullptr;
    HWND Button4 = nullptr;
    HWND ProgressBar1 = nullptr;
    HWND SpinEdit1 = nullptr;  // the buddy edit of the up-down control below
    HWND SpinArrows = nullptr;
    HWND Label2 = nullptr;
    HWND StatusBar1 = nullptr;
    HWND RadioButton1 = nullptr;
    HWND RadioButton2 = nullptr;
    HWND Button2 = nullptr;

    void FormCreate();
    void Button1Click();       // Browse
    void Button4Click();       // Start
    void Button2Click();       // Break
    void PreviewClick();       // "Preview and report..."
    void MatchOptionsClick();  // "Match options..."

  private:
    static LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    static LRESULT CALLBACK secondsProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id,
                                        DWORD_PTR self);
    LRESULT onMessage(UINT msg, WPARAM wp, LPARAM lp);
    LRESULT secondsMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    static LRESULT CALLBACK editMenuProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id,
                                         DWORD_PTR self);

    // The context menu asked for on `source` at `where` (screen coordinates
    // in a WM_CONTEXTMENU's form; -1: from the keyboard); false when the
    // point is outside the client area, where the system shows its own.
    bool showContextMenu(HWND source, LPARAM where);
    // "Preview and report..." and "Match options...", at the end of `menu`,
    // each enabled when it may be chosen now.
    void appendFormEntries(HMENU menu) const;
    void addEntriesToSystemMenu();
    // The context menu's and the system menu's command `command` chosen;
    // false for any other.
    bool runFormEntry(UINT command);

    // kmv::form::FormHost
    void drawBar(kmv::form::BarRange range) override;
    void drawBarVisible(bool visible) override;
    void repaintBar() override;
    void drawStatus(std::string_view text) override;
    void repaintStatus() override;
    void drawBreakEnabled(bool enabled) override;
    void handleEvents() override;
    bool ask(std::string_view caption, std::string_view text) override;
    void tell(kmv::form::Box box, std::string_view text) override;
    kmv::WindowSettings readSettings() override;
    void closeWindow() override;
    bool openReport(const std::string& path) override;
    kmv::form::Control focusedControl() override;
    void focusControl(kmv::form::Control control) override;
    void enableControl(kmv::form::Control control, bool enabled) override;
    std::optional<std::string> chooseFile(const std::string& last) override;
    void drawPath(std::string_view path) override;

    void placeWindow();  // the frame's place and size for the window's DPI
    void createControls();
    void placeControls();  // positions, sizes and fonts for the window's DPI
    int scaled(int pixels) const;
    HFONT makeFormFont() const;
    HFONT makeSecondsFont() const;
    void stepSeconds(int steps);
    void pullSecondsIntoRange();
    void secondsChanged();
    bool secondsAllowed(wchar_t c) const;
    std::wstring text(HWND control) const;
    HWND windowOf(kmv::form::Control control) const;

    HWND hwnd_ = nullptr;
    HINSTANCE instance_ = nullptr;
    UINT dpi_ = USER_DEFAULT_SCREEN_DPI;
    HFONT formFont_ = nullptr;
    HFONT statusFont_ = nullptr;
    HFONT secondsFont_ = nullptr;  // none: the form's font
    HWND focusBeforeDeactivate_ = nullptr;

    std::wstring secondsTaken_;   // the seconds field's last text taken
    DWORD secondsSelection_ = 0;  // its selection before the latest edit
};
