// UTF-16 (the controls, the system's dialogs and boxes) to and from UTF-8
// (the engine's paths and texts).
#pragma once

#include <string>
#include <string_view>

namespace kmv::win32 {

// Engine text to show: bytes that are not UTF-8 (a record quoted in a
// message) show as replacement characters.
std::wstring widen(std::string_view text);
// A control's text for the engine. Paths from the file dialog are UTF-16; a
// lone surrogate (possible in a file name) cannot be UTF-8 and becomes U+FFFD.
std::string narrow(std::wstring_view text);

}  // namespace kmv::win32
