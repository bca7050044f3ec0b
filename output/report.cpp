/*
 * Builds the duplicate report as one HTML page held in a string. reportHtml writes the head, then
 * calls one append function for each section in page order, all adding to the same string, and
 * ends with the script. The row at the chosen setting steers the later sections: if its search
 * failed, the pair section stops at the failure message and the confirmations are left out. When
 * info.run is set, the wording changes from what a search would do to what it did, and a section
 * on the written files is added.
 */
#include "output/report.h"

#include <string_view>

#include "output/output_files.h"
#include "output/report_assets.h"
#include "output/report_charts.h"
#include "output/report_text.h"
#include "output/sha256.h"

namespace kmv {

using report::appendGapsChart;
using report::appendWhatIfChart;
using report::chosenRow;
using report::decimal;
using report::grouped;
using report::html;
using report::WhatIfAxis;
using report::whatIfAxis;
using report::windowLabel;

namespace {

// Label, value and id go into the markup as they are, so a caller must pass free text through
// html() first. An empty id leaves the attribute out.
void appendFact(std::string& out, std::string_view label, std::string_view valueHtml,
                std::string_view id = "") {
    out += "<tr><th scope=\"row\">";
    out += label;
    out += "</th><td";
    if (!id.empty()) {
        out += " id=\"";
        out += id;
        out += '"';
    }
    out += '>';
    out += valueHtml;
    out += "</td></tr>\n";
}

void appendLog(std::string& out, const PreviewResult& preview, const ReportInfo& info) {
    const PreviewRow* chosen = chosenRow(preview);
    out += "<h2>The log</h2>\n<table class=\"facts\">\n";
    appendFact(out, "Log", "<span class=\"path\">" + html(info.logPath) + "</span>", "log-path");
    appendFact(out, "Size", grouped(info.logBytes) + " bytes");
    appendFact(out, "QSOs read", grouped(preview.qsos), "qsos");
    appendFact(out, "QSOs without a call", grouped(preview.qsosWithoutCall));
    appendFact(out, "Distinct calls", grouped(preview.calls));
    appendFact(out, "Calls seen more than once", grouped(preview.repeatedCalls));
    // chosenRow may give null, and the cell then shows a dash in place of a window.
    appendFact(out, "Window (the chosen setting)",
               chosen ? html(windowLabel(chosen->window)) : std::string("&#8212;"), "chosen");
    // The default rule has an empty text, so a fixed phrase stands in for it and the cell is not
    // left blank.
    const std::string rule = ruleText(preview.rule);
    appendFact(out, "Match options",
               rule.empty() ? std::string("none: call, band and mode as written") : html(rule),
               "rule");
    appendFact(out, "Program", "kermovanthile " + html(info.version));
    appendFact(out, "Made", html(info.madeAt));
    out += "</table>\n";
}

void appendWhatIf(std::string& out, const PreviewResult& preview) {
    // One axis serves both the chart and the data-x of each table row, so that a window has the
    // same position in both.
    const WhatIfAxis axis = whatIfAxis(preview);

    out +=
        "<h2>What each window would remove</h2>\n<p>The duplicates a search finds with each "
        "window, or the failure it ends with.</p>\n";
    appendWhatIfChart(out, preview, axis);
    // The slider counts rows, not seconds: with 8 rows it runs from 0 to 7 and starts at
    // chosenRow. Its values therefore depend on the table below listing the rows in the same
    // order. The test for empty rows is needed because size() is unsigned, and 0 - 1 would wrap to
    // a huge maximum.
    out +=
        "<div id=\"slider-box\" hidden><label for=\"slider\">Window</label><input "
        "type=\"range\" id=\"slider\" min=\"0\" max=\"" +
        std::to_string(preview.rows.empty() ? 0 : preview.rows.size() - 1) +
        "\" step=\"1\" value=\"" + std::to_string(preview.chosenRow) +
        "\"><output id=\"slider-value\" for=\"slider\"></output></div>\n";
    out +=
        "<table id=\"windows\"><thead><tr><th class=\"n\">Window</th><th>Duplicates</th></tr>"
        "</thead><tbody>\n";
    for (std::size_t i = 0; i < preview.rows.size(); ++i) {
        const PreviewRow& row = preview.rows[i];
        out += "<tr";
        if (i == preview.chosenRow) {
            out += " class=\"chosen\"";
        }
        // The row's opening tag is still unfinished here; each branch below adds its own attribute
        // and then closes the tag. A row without a window says "none", which keeps it distinct
        // from a window of 0 seconds.
        out += " data-seconds=\"" + (row.window ? std::to_string(*row.window) : "none") + '"';
        out += " data-x=\"" + decimal(axis.x(row.window)) + '"';
        if (row.failure) {
            out += " data-failure=\"\"><td class=\"n\">" + html(windowLabel(row.window)) +
                   "</td><td class=\"fails\">The search fails: " + html(*row.failure) +
                   "</td></tr>\n";
        } else {
            // The attribute holds the bare digits of std::to_string, while the cell shows the
            // count as grouped() writes it. A failed row has no data-duplicates at all, so it
            // can't be taken for a row with 0 duplicates.
            out += " data-duplicates=\"" + std::to_string(row.duplicates) + "\"><td class=\"n\">" +
                   html(windowLabel(row.window)) + "</td><td class=\"n\">" +
                   grouped(static_cast<std::uint64_t>(row.duplicates)) + "</td></tr>\n";
        }
    }
    out += "</tbody></table>\n";
}

void appendGaps(std::string& out, const PreviewResult& preview) {
    out +=
        "<h2>Time to the nearest repeat</h2>\n<p>For each QSO whose call, band and mode "
        "another QSO shares, the time to the nearest such QSO, before or after it. A window "
        "finds the repeats left of its line.</p>\n";
    // With no bins the chart is skipped and a sentence takes its place; the count of unreadable
    // QSOs below is written in either case.
    if (preview.gaps.empty()) {
        out += "<p id=\"gaps-none\">No histogram for this log.</p>\n";
    } else {
        appendGapsChart(out, preview);
    }
    out +=
        "<p>QSOs left out because their time, call, band or mode does not convert: <span "
        "id=\"unreadable\">" +
        grouped(preview.unreadable) + "</span></p>\n";
}

// Writes one table in its own div, to stand as a column inside the caller's "columns" box. The id
// and heading are inserted as they are, while the tallied values go through html().
void appendTally(std::string& out, std::string_view id, std::string_view what,
                 const std::vector<PreviewTally>& tallies) {
    out += "<div><table id=\"";
    out += id;
    out += "\"><thead><tr><th>";
    out += what;
    out += "</th><th class=\"n\">Duplicates</th></tr></thead><tbody>\n";
    for (const PreviewTally& tally : tallies) {
        // An empty value still gets its row, shown as "none", so that duplicates lacking a band or
        // mode stay visible in the tally.
        out += "<tr><td>" + (tally.value.empty() ? "<em>none</em>" : html(tally.value)) +
               "</td><td class=\"n\">" + grouped(tally.duplicates) + "</td></tr>\n";
    }
    if (tallies.empty()) {
        out += "<tr><td colspan=\"2\">No duplicates</td></tr>\n";
    }
    out += "</tbody></table></div>\n";
}

// The duplicate's field, after the kept QSO's when it reads otherwise.
std::string both(std::string_view kept, std::string_view duplicate) {
    // The comparison is exact, so a difference in case alone shows both: "20m" and "20M" give "20m
    // / 20M".
    return kept == duplicate ? html(kept) : html(kept) + " / " + html(duplicate);
}

void appendPairs(std::string& out, const PreviewResult& preview, const ReportInfo& info) {
    const PreviewRow* chosen = chosenRow(preview);
    out += "<h2>The duplicates at the chosen setting</h2>\n";
    // Only a chosen row that failed ends the section early. Without a chosen row the tables are
    // still written from whatever the preview holds.
    if (chosen && chosen->failure) {
        out +=
            "<p class=\"fails\">At the chosen setting the search fails: " + html(*chosen->failure) +
            "</p>\n";
        return;
    }
    out += "<p>Duplicates per band and per mode:</p>\n<div class=\"columns\">\n";
    appendTally(out, "bands", "Band", preview.bands);
    appendTally(out, "modes", "Mode", preview.modes);
    out +=
        "</div>\n<p>Each duplicate beside the QSO it repeats (numbers count the QSOs from 1 "
        "after the header; the gap is from that QSO to its duplicate).</p>\n";
    out +=
        "<table id=\"pairs\" class=\"sortable\"><thead><tr><th class=\"n\">QSO</th><th "
        "class=\"n\">Duplicate</th><th>Call</th><th>Band</th><th>Mode</th><th>Date</th><th>"
        "Time</th><th>Duplicate's date</th><th>Duplicate's time</th><th class=\"n\">Gap "
        "(s)</th></tr></thead><tbody>\n";
    // The kept QSO supplies the first number, date and time, the duplicate the second. Call, band
    // and mode share one cell each through both(), which shows the two values only where they
    // differ.
    for (const PreviewPair& pair : preview.pairs) {
        const PreviewQso& kept = pair.kept;
        const PreviewQso& dupe = pair.duplicate;
        out += "<tr><td class=\"n\">" + std::to_string(kept.number) + "</td><td class=\"n\">" +
               std::to_string(dupe.number) + "</td><td>" + both(kept.call, dupe.call) +
               "</td><td>" + both(kept.band, dupe.band) + "</td><td>" + both(kept.mode, dupe.mode) +
               "</td><td>" + html(kept.date) + "</td><td>" + html(kept.time) + "</td><td>" +
               html(dupe.date) + "</td><td>" + html(dupe.time) + "</td><td class=\"n\">" +
               decimal(pair.gapSeconds) + "</td></tr>\n";
    }
    // The colspan of 10 matches the ten header cells above, so a column added there has to be
    // counted here too.
    if (preview.pairs.empty()) {
        out += "<tr><td colspan=\"10\">No duplicates</td></tr>\n";
    }
    out += "</tbody></table>\n";
    // Before a run there is no recorded path, so the name is derived from the log's:
    // "logs/contest.adi" gives "logs/contest_dupe.adi".
    const std::string pairFile =
        info.run ? info.run->pairPath : outputName(info.logPath, suffix::kPairs);
    const std::uint64_t listed = preview.pairs.size();
    out += "<p class=\"more\" id=\"more\">";
    // The list may be shorter than the total: 1,000 pairs listed out of 1,250 leaves 250 more.
    // Comparing first also keeps the unsigned subtraction from wrapping.
    if (preview.pairsTotal > listed) {
        out += grouped(preview.pairsTotal - listed) + " more not listed here (" +
               grouped(preview.pairsTotal) + " in all). ";
    }
    // This does not depend on the test above: the pair file is named even when the list is
    // complete. With no duplicates at all, the paragraph stays empty.
    if (preview.pairsTotal > 0) {
        out += info.run ? "The search wrote them all to the pair file "
                        : "A search run at this setting writes them all to the pair file ";
        out += "<span class=\"path\">" + html(pairFile) + "</span>.";
    }
    out += "</p>\n";
}

// What keeping the confirmations changes in the kept QSOs.
void appendConfirmations(std::string& out, const PreviewResult& preview, const ReportInfo& info) {
    const PreviewRow* chosen = chosenRow(preview);
    // Returns before the heading is written, so the page shows no trace of this section when the
    // rule is off or the chosen search failed.
    if (!preview.rule.keepConfirmations || (chosen && chosen->failure)) {
        return;
    }
    out += "<h2>The confirmations kept</h2>\n<p>";
    out += info.run ? "The search gave" : "A search at the chosen setting gives";
    out +=
        " these kept QSOs the better confirmation statuses, and their dates, of the duplicates "
        "it removed:</p>\n<table id=\"confirmations\" class=\"sortable\"><thead><tr><th "
        "class=\"n\">QSO</th><th>Field</th><th>Was</th><th>Now</th><th class=\"n\">From "
        "duplicate</th></tr></thead><tbody>\n";
    for (const PreviewConfirmation& change : preview.confirmations) {
        // An empty earlier value means the kept QSO had nothing in that field, and it shows as
        // "none" instead of a blank cell.
        out += "<tr><td class=\"n\">" + std::to_string(change.kept) + "</td><td>" +
               html(change.field) + "</td><td>" +
               (change.before.empty() ? std::string("<em>none</em>") : html(change.before)) +
               "</td><td>" + html(change.after) + "</td><td class=\"n\">" +
               std::to_string(change.from) + "</td></tr>\n";
    }
    if (preview.confirmations.empty()) {
        out += "<tr><td colspan=\"5\">No kept QSO gains a confirmation</td></tr>\n";
    }
    out += "</tbody></table>\n";
    const std::uint64_t listed = preview.confirmations.size();
    // As with the pairs, the remainder is mentioned only when the list is shorter than the total.
    if (preview.confirmationsTotal > listed) {
        out += "<p class=\"more\">" + grouped(preview.confirmationsTotal - listed) +
               " more not listed here (" + grouped(preview.confirmationsTotal) + " in all).</p>\n";
    }
}

// Takes the paths from the run's own result and does not derive them from the log's name, so the
// page names what the search reported.
void appendRun(std::string& out, const RunResult& run) {
    out += "<h2>The files written</h2>\n<p>The search at the chosen setting found " +
           grouped(static_cast<std::uint64_t>(run.duplicates)) +
           " duplicates and wrote:</p>\n<table class=\"facts\" id=\"files\">\n";
    appendFact(out, "New log", "<span class=\"path\">" + html(run.newLogPath) + "</span>");
    appendFact(out, "Pair file", "<span class=\"path\">" + html(run.pairPath) + "</span>");
    appendFact(out, "Time-synced file",
               "<span class=\"path\">" + html(run.timeSyncedPath) + "</span>");
    out += "</table>\n";
}

// The file's name: the end of its path.
std::string_view baseName(std::string_view path) {
    // Both slashes count on every platform, unlike in folderOf, and a drive's ":" does not:
    // "C:contest.adi" stays whole. The result is a view into the path, so it lives no longer than
    // the path's own text.
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string reportHtml(const PreviewResult& preview, const ReportInfo& info) {
    std::string out;
    // A rough guess to save reallocations: 100 pairs reserve 24,096 bytes. The string still grows
    // if the page needs more.
    out.reserve(4096 + preview.pairs.size() * 200);
    out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    // Nothing outside the page: no request leaves it, and only its own style
    // and script, known by their digests, apply.
    out +=
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
        "style-src 'sha256-" +
        sha256Base64(kReportStyle) + "'; script-src 'sha256-" + sha256Base64(kReportScript) +
        "'; base-uri 'none'; form-action 'none'\">\n";
    out +=
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>"
        "Duplicate report: " +
        html(baseName(info.logPath)) + "</title>\n<style>";
    // The policy's digest covers the exact text between the style tags. Even a line break added
    // before or after kReportStyle would change it, and the browser would then ignore the style.
    out += kReportStyle;
    out +=
        "</style>\n</head>\n<body>\n<h1>Duplicate report</h1>\n<p class=\"lead\">What a "
        "search would remove from <span class=\"path\">" +
        html(baseName(info.logPath)) + "</span> at each time window.</p>\n";
    appendLog(out, preview, info);
    appendWhatIf(out, preview);
    appendGaps(out, preview);
    appendPairs(out, preview, info);
    appendConfirmations(out, preview, info);
    // Without a run nothing has been written, so there are no files to list and the page ends
    // after the confirmations.
    if (info.run) {
        appendRun(out, *info.run);
    }
    out += "<footer>Made by kermovanthile " + html(info.version) + " on " + html(info.madeAt) +
           ".</footer>\n<script>";
    // The same digest rule holds for the script: nothing may be added between its tags. Its place
    // at the end of the body means that the elements above are already parsed when it runs.
    out += kReportScript;
    out += "</script>\n</body>\n</html>\n";
    return out;
}

}  // namespace kmv
