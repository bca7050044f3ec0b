// What the window's files share: the controls' identifiers and the frame's
// style.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace kmv::win32::form1 {

inline constexpr DWORD kStyle =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;

enum ControlId : int {
    kEdit1 = 101,
    kButton1,
    kButton4,
    kProgressBar1,
    kSpinEdit1,
    kSpinArrows,
    kRadioButton1,
    kRadioButton2,
    kButton2,
    kLabel1,
    kLabel2,
    kStatusBar1,
};

// "Preview and report...", in the context menu and the system menu. The
// system menu keeps the low four bits of its commands for itself and its own
// commands from 0xF000 up.
inline constexpr UINT kPreviewCommand = 0x0200;
// "Match options...", after it in both menus.
inline constexpr UINT kMatchOptionsCommand = 0x0210;

}  // namespace kmv::win32::form1
