// Text between the engine (UTF-8) and the wide-character (UTF-16) calls of
// Windows: paths, arguments, messages.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kmv::win32 {

// The UTF-16 form of UTF-8 text; none when the text is not valid UTF-8.
std::optional<std::wstring> toWide(std::string_view utf8);
// The UTF-8 form of UTF-16 text (an unpaired surrogate becomes U+FFFD).
std::string toUtf8(std::wstring_view wide);

}  // namespace kmv::win32
