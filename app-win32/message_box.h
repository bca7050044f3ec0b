// The box that tells the user something (a run's summary, an error): an icon,
// the text and OK. Unlike the system's message box it wraps a long line, such
// as a path without blanks, so that the box fits the monitor's work area; the
// text itself is shown unchanged.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string_view>

namespace kmv::win32 {

enum class TellIcon { Information, Error };

// Shows the box modal to `owner` and returns when it is closed (OK, Enter,
// Space on OK, Escape or the close button). Ctrl+C copies it.
void tellBox(HWND owner, std::wstring_view caption, std::wstring_view text, TellIcon icon);

}  // namespace kmv::win32
