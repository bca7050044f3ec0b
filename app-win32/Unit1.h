// The main window, native Win32: the source path, the time window, Start and
// Break, and the window's side of a search run (progress bar, status line,
// boxes). The rules are shared with the Qt window (app/form_rules.h) and the
// engine; this file holds the controls and their drawing.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "form_rules.h"
#include "form_rules_next.h"
#include "heartbeat.h"
#include "search/run.h"

class TForm1 final : private kmv::Host {
  public:
    TForm1();
    ~TForm1() override;
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    // Creates the window and its controls; false when the system refuses.
    bool create(HINSTANCE instance, int show);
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
    void Button1Click();  // Browse
    void Button4Click();  // Start
    void Button2Click();  // Break

  private:
    static LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    static LRESULT CALLBACK secondsProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id,
                                        DWORD_PTR self);
    LRESULT onMessage(UINT msg, WPARAM wp, LPARAM lp);
    LRESULT secondsMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

    // kmv::Host
    void progressMaximum(std::int64_t maximum) override;
    void progressPosition(std::int64_t position) override;
    void progressStep() override;
    void progressVisible(bool visible) override;
    void status(std::string_view text) override;
    void breakEnabled(bool enabled) override;
    void pendingEvents() override;
    bool breakRequested() override { return breakRequest_; }
    void clearBreakRequest() override { breakRequest_ = false; }
    bool confirmStop() override;
    void pause(std::chrono::milliseconds duration) override;
    void message(kmv::MessageKind kind, std::string_view text) override;
    kmv::WindowSettings windowSettings() override;

    void createControls();
    void layout();  // positions, sizes and fonts for the window's current DPI
    int scaled(int pixels) const;
    void handleEvents();
    void showProgress();
    void showStatus();
    void paintStatus();
    void lockForRun(bool locked);
    void keepFocusOffDisabled(HWND disabled);
    void stepSeconds(int steps);
    void pullSecondsIntoRange();
    bool secondsAllowed(wchar_t c) const;
    std::wstring text(HWND control) const;
    kmv::form::Control controlOf(HWND hwnd) const;
    HWND windowOf(kmv::form::Control control) const;

    HWND hwnd_ = nullptr;
    HINSTANCE instance_ = nullptr;
    UINT dpi_ = USER_DEFAULT_SCREEN_DPI;
    HFONT formFont_ = nullptr;
    HFONT statusFont_ = nullptr;
    HWND focusBeforeDeactivate_ = nullptr;

    std::wstring chosenFile_;  // the last file Browse ended with
    kmv::form::Control focusAtStart_ = kmv::form::Control::None;
    bool breakRequest_ = false;
    bool running_ = false;
    bool closeAfterRun_ = false;
    kmv::form::ProgressModel progress_;
    Heartbeat eventsDue_;
    kmv::WindowSettings settings_;  // as the controls last held them
    bool settingsStale_ = true;     // events were handled since
    kmv::form::StatusLine statusLine_;
    std::unique_ptr<kmv::Run> run_;
};
