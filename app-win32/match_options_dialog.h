// "Match options...": the dialog that sets the options every later Start and
// preview use. Its controls and texts come from the windows' shared tables
// (form/match_options.h); this only lays them out and reads them back.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <optional>

#include "search/match_rule.h"

namespace kmv::win32 {

// Shows the dialog modal to `owner`, opening on `current`: the options as
// they stand on OK, none on Cancel, Escape or the close button.
std::optional<kmv::MatchRule> askMatchOptions(HWND owner, const kmv::MatchRule& current);

}  // namespace kmv::win32
