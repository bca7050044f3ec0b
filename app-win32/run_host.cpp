// The window as the run's host: the focus and locks around a run, the
// progress bar, the status line and the boxes.
#include "Unit1.h"

#include <commctrl.h>

#include <array>
#include <utility>

#include "form_ids.h"
#include "message_box.h"
#include "platform/win32/text.h"
#include "wide_text.h"

using kmv::win32::toUtf8;
using kmv::win32::widen;
using namespace kmv::win32::form1;

namespace form = kmv::form;

kmv::form::Control TForm1::controlOf(HWND hwnd) const {
    using kmv::form::Control;
    const std::array<std::pair<HWND, Control>, 8> controls = {{
        {Edit1, Control::Edit1},
        {Button1, Control::Button1},
        {Button4, Control::Button4},
        {SpinEdit1, Control::SpinEdit1},
        {SpinArrows, Control::SpinEdit1},
        {RadioButton1, Control::RadioButton1},
        {RadioButton2, Control::RadioButton2},
        {Button2, Control::Button2},
    }};
    for (const auto& [h, control] : controls) {
        if (hwnd && h == hwnd) {
            return control;
        }
    }
    return Control::None;
}

HWND TForm1::windowOf(kmv::form::Control control) const {
    using kmv::form::Control;
    switch (control) {
        case Control::Edit1:
            return Edit1;
        case Control::Button1:
            return Button1;
        case Control::Button4:
            return Button4;
        case Control::SpinEdit1:
            return SpinEdit1;
        case Control::RadioButton1:
            return RadioButton1;
        case Control::RadioButton2:
            return RadioButton2;
        case Control::Button2:
            return Button2;
        case Control::None:
            break;
    }
    return nullptr;
}

void TForm1::keepFocusOffDisabled(HWND disabled) {
    // A disabled control that holds the focus leaves the keyboard with
    // nowhere to go; the focus moves before the control is disabled.
    if (GetFocus() != disabled) {
        return;
    }
    if (kmv::form::focusStaysWhenDisabled(running())) {
        SetFocus(hwnd_);  // the window itself, where a key changes nothing
    } else if (HWND next = GetNextDlgTabItem(hwnd_, disabled, FALSE); next && next != disabled) {
        SetFocus(next);
    } else {
        SetFocus(hwnd_);
    }
}

void TForm1::lockForRun(bool locked) {
    if (locked) {
        focusAtStart_ = controlOf(GetFocus());
    }
    for (HWND control : {Edit1, Button1, Button4}) {
        if (kmv::form::lockedDuringRun(controlOf(control))) {
            if (locked) {
                keepFocusOffDisabled(control);
            }
            EnableWindow(control, !locked);
        }
    }
    if (!locked) {
        const auto to = kmv::form::focusAfterRun(focusAtStart_, controlOf(GetFocus()),
                                                 IsWindowEnabled(Button2) != FALSE);
        if (HWND control = windowOf(to)) {
            SetFocus(control);
        }
    }
}

void TForm1::drawBar(kmv::form::BarRange range) {
    if (SendMessageW(ProgressBar1, PBM_GETRANGE, FALSE, 0) != range.maximum) {
        SendMessageW(ProgressBar1, PBM_SETRANGE32, 0, range.maximum);
    }
    SendMessageW(ProgressBar1, PBM_SETPOS, static_cast<WPARAM>(range.value), 0);
}

void TForm1::drawBarVisible(bool visible) {
    ShowWindow(ProgressBar1, visible ? SW_SHOWNA : SW_HIDE);
}

void TForm1::repaintBar() {
    if (IsWindowVisible(ProgressBar1)) {
        UpdateWindow(ProgressBar1);
    }
}

void TForm1::drawStatus(std::string_view text) {
    SendMessageW(StatusBar1, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(widen(text).c_str()));
}

void TForm1::repaintStatus() {
    UpdateWindow(StatusBar1);
}

void TForm1::drawBreakEnabled(bool enabled) {
    if (!enabled) {
        keepFocusOffDisabled(Button2);
    }
    EnableWindow(Button2, enabled);
}

bool TForm1::ask(std::string_view caption, std::string_view text) {
    return MessageBoxW(hwnd_, widen(text).c_str(), widen(caption).c_str(),
                       MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON1 | MB_APPLMODAL) == IDYES;
}

void TForm1::tell(kmv::form::Box box, std::string_view text) {
    kmv::win32::tellBox(hwnd_, widen(box.caption), widen(text),
                        box.icon == form::BoxIcon::Error ? kmv::win32::TellIcon::Error
                                                         : kmv::win32::TellIcon::Information);
}

kmv::WindowSettings TForm1::readSettings() {
    return {toUtf8(text(SpinEdit1)), IsDlgButtonChecked(hwnd_, kRadioButton2) == BST_CHECKED};
}
