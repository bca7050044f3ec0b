// Engine text (UTF-8) for the controls and boxes, which take UTF-16.
#pragma once

#include <string>
#include <string_view>

namespace kmv::win32 {

// As toWide (platform/win32/text.h), except that bytes that are not UTF-8 (a
// record quoted in a failure's message) show as replacement characters
// instead of the text being refused.
std::wstring widen(std::string_view text);

}  // namespace kmv::win32
