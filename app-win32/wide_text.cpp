/*
 * Converts strictly through toWide first, and only for text that it refuses uses the system's
 * lenient conversion.
 */
#include "wide_text.h"

#include <windows.h>

#include <algorithm>

#include "platform/win32/text.h"

namespace kmv::win32 {

std::wstring widen(std::string_view text) {
    if (std::optional<std::wstring> wide = toWide(text)) {
        return std::move(*wide);
    }
    const int size = static_cast<int>(text.size());
    // The first call only measures; flags of 0 let bad bytes become replacement characters.
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(std::max(length, 0)), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
    return wide;
}

}  // namespace kmv::win32
