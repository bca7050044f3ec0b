// The report page's style sheet and script, kept apart from the page's
// structure (report.cpp), which puts each in whole.
#pragma once

#include <string_view>

namespace kmv {

extern const std::string_view kReportStyle;
extern const std::string_view kReportScript;

}  // namespace kmv
