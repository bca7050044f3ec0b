// A preview that leaves a report: what the window's "Preview and report..."
// and the command-line program's --report do, in one place.
#pragma once

#include <string>
#include <string_view>

#include "output/report.h"
#include "search/preview.h"

namespace kmv {

// The report's name beside a log, by the rule of the run's outputs:
// contest.adi gives contest_report.html.
std::string reportPathFor(std::string_view logPath);

// The failure message when a report at `reportPath` would stand in the
// log's place (the same name, or a link to it) or, after a search, in the
// place of a file that search writes; empty when it would not.
std::string reportReplacesLog(const std::string& reportPath, const std::string& logPath,
                              bool afterSearch = false);

// Previews the log at `logPath` with its folder held and locked as a search
// run holds it, then writes the page at `reportPath`, made as the run's
// outputs are made (a new regular file; whatever stood at the name is
// replaced, never written through). The host is shown what a run shows for
// the same ends (no source, no header, a failure); a stopped or failed
// preview leaves no report behind. `info` gives what the page says besides
// the preview; its log size and time are filled in here.
PreviewResult previewReport(Host& host, const std::string& logPath, const PreviewRequest& request,
                            const std::string& reportPath, ReportInfo info,
                            const RunTuning& tuning = {});

// Writes at `reportPath` the report of a completed search run of the log at
// `logPath` from the preview the run made of it (RunPreview), with the log's
// folder held as previewReport holds it. A failure to write it is shown to
// the host as previewReport shows it; false then.
bool writeRunReport(Host& host, const std::string& logPath, const std::string& reportPath,
                    const PreviewResult& preview, ReportInfo info);

// Writes the page of a completed preview at `reportPath`, as above; throws
// Failure when it cannot.
void writeReport(const std::string& reportPath, const PreviewResult& preview, ReportInfo info);

}  // namespace kmv
