// The report: one self-contained HTML page of a preview, and of the search run
// it follows when there is one, readable in any browser with no network.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "search/match_rule.h"
#include "search/preview.h"
#include "search/run.h"

namespace kmv {

// What the report says about its log and its making, beside the preview.
struct ReportInfo {
    std::string logPath;
    std::uint64_t logBytes = 0;
    std::string version = KMV_VERSION;
    std::string madeAt;  // when, as the user's clock shows it
    // After a search run: what it wrote. Nothing for a preview.
    std::optional<RunResult> run;
};

// The page for a completed preview. Every text that comes from the log is
// escaped, in the page, its attributes and its embedded data alike.
std::string reportHtml(const PreviewResult& preview, const ReportInfo& info);

}  // namespace kmv
