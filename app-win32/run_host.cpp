// The window as the run's host: its controls' focus and enabling as the
// run's rules drive them, the progress bar, the status line and the boxes.
#include "Unit1.h"

#include <commctrl.h>

#include "form_ids.h"
#include "message_box.h"
#include "platform/win32/text.h"
#include "wide_text.h"

using kmv::win32::toUtf8;
using kmv::win32::widen;
using namespace kmv::win32::form1;

namespace form = kmv::form;

// Control::None and a value outside the list both give null: focusControl then falls back to the
// window itself, and enableControl does nothing.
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

kmv::form::Control TForm1::focusedControl() {
    const HWND focused = GetFocus();
    if (!focused) {
        return form::Control::None;
    }
    // The arrows belong to the seconds field.
    if (focused == SpinArrows) {
        return form::Control::SpinEdit1;
    }
    // focused is not null here, so a row for which windowOf has no window cannot match by
    // accident.
    for (const form::ControlRow& row : form::kControls) {
        if (windowOf(row.control) == focused) {
            return row.control;
        }
    }
    return form::Control::None;
}

void TForm1::focusControl(kmv::form::Control control) {
    HWND to = windowOf(control);
    if (!to) {
        to = hwnd_;  // the window itself, where a key changes nothing
    }
    // A window that is not active takes the focus back when it is again.
    if (GetActiveWindow() == hwnd_) {
        SetFocus(to);
    } else {
        focusBeforeDeactivate_ = to;
    }
}

void TForm1::enableControl(kmv::form::Control control, bool enabled) {
    if (HWND window = windowOf(control)) {
        EnableWindow(window, enabled);
    }
}

void TForm1::drawPath(std::string_view path) {
    SetWindowTextW(Edit1, widen(path).c_str());
}

void TForm1::drawBar(kmv::form::BarRange range) {
    // The range goes before the position, because the bar clamps a position to its current range:
    // going from a maximum of 100 to 500 with value 300, the reverse order would stop at 100. It
    // is sent only when it differs, since setting it redraws the bar.
    if (SendMessageW(ProgressBar1, PBM_GETRANGE, FALSE, 0) != range.maximum) {
        SendMessageW(ProgressBar1, PBM_SETRANGE32, 0, range.maximum);
    }
    SendMessageW(ProgressBar1, PBM_SETPOS, static_cast<WPARAM>(range.value), 0);
}

void TForm1::drawBarVisible(bool visible) {
    // SW_SHOWNA shows the bar without activating it, so the focus stays where it is.
    ShowWindow(ProgressBar1, visible ? SW_SHOWNA : SW_HIDE);
}

void TForm1::repaintBar() {
    if (IsWindowVisible(ProgressBar1)) {
        // Paints at once instead of waiting for the message loop to come round to WM_PAINT;
        // without an invalid area it does nothing.
        UpdateWindow(ProgressBar1);
    }
}

void TForm1::drawStatus(std::string_view text) {
    // The widened text is a temporary that lives until SendMessageW has returned.
    SendMessageW(StatusBar1, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(widen(text).c_str()));
}

void TForm1::repaintStatus() {
    UpdateWindow(StatusBar1);
}

void TForm1::drawBreakEnabled(bool enabled) {
    EnableWindow(Button2, enabled);
}

bool TForm1::ask(std::string_view caption, std::string_view text) {
    // Only Yes gives true; a box that fails to open returns 0 and so counts as No. Enter answers
    // Yes, the first button.
    return MessageBoxW(hwnd_, widen(text).c_str(), widen(caption).c_str(),
                       MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON1 | MB_APPLMODAL) == IDYES;
}

void TForm1::tell(kmv::form::Box box, std::string_view text) {
    // tellBox takes views of the two widened temporaries, which last until it returns, when the
    // box is closed. An icon other than Error shows as Information.
    kmv::win32::tellBox(hwnd_, widen(box.caption), widen(text),
                        box.icon == form::BoxIcon::Error ? kmv::win32::TellIcon::Error
                                                         : kmv::win32::TellIcon::Information);
}

kmv::WindowSettings TForm1::readSettings() {
    // The seconds go out as typed, neither parsed nor pulled into range here; the second radio
    // button alone decides the flag.
    return {toUtf8(text(SpinEdit1)), IsDlgButtonChecked(hwnd_, kRadioButton2) == BST_CHECKED};
}
