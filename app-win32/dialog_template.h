// What the program's own dialogs share: an in-memory template with no
// controls (they are made once the dialog knows its DPI and monitor, sized to
// their texts) and the system's message font they are drawn in.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string_view>
#include <vector>

namespace kmv::win32 {

// A DLGTEMPLATE for DialogBoxIndirectParamW: no menu, the default class,
// `caption`, no controls.
std::vector<WORD> emptyDialogTemplate(DWORD style, DWORD exStyle, std::wstring_view caption);

// The system's message font at `dpi`, now the caller's; none when the system
// does not say which it is.
HFONT messageFont(UINT dpi);

}  // namespace kmv::win32
