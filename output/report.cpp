#include "output/report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "output/output_files.h"
#include "output/preview_json.h"
#include "output/report_assets.h"
#include "output/sha256.h"

namespace kmv {
namespace {

// Text from the log or the system as HTML text or an attribute's value: the
// five characters that could end either escaped, and what is not valid
// UTF-8 (or a control character HTML does not admit) shown as U+FFFD.
void appendHtml(std::string& out, std::string_view text) {
    while (!text.empty()) {
        const auto c = static_cast<unsigned char>(text[0]);
        const std::size_t length = utf8Length(text);
        if (length == 0 || (c < 0x20 && c != '\t' && c != '\n') || c == 0x7F) {
            out += "\xEF\xBF\xBD";
            text.remove_prefix(length == 0 ? 1 : length);
            continue;
        }
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
}

std::string html(std::string_view text) {
    std::string out;
    appendHtml(out, text);
    return out;
}

// 1234567 as "1,234,567".
std::string grouped(std::uint64_t value) {
    const std::string digits = std::to_string(value);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            out += ',';
        }
        out += digits[i];
    }
    return out;
}

// A coordinate or a gap, with one decimal at most.
std::string decimal(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.1f", value);
    std::string out(text);
    if (out.size() > 2 && out.compare(out.size() - 2, 2, ".0") == 0) {
        out.resize(out.size() - 2);
    }
    return out == "-0" ? "0" : out;
}

// 90 s as "90 s", 3600 as "1 h", 86400 as "1 day".
std::string duration(std::int64_t seconds) {
    if (seconds > 0 && seconds % 86400 == 0) {
        const std::int64_t days = seconds / 86400;
        return std::to_string(days) + (days == 1 ? " day" : " days");
    }
    if (seconds > 0 && seconds % 3600 == 0) {
        return std::to_string(seconds / 3600) + " h";
    }
    if (seconds > 0 && seconds % 60 == 0) {
        return std::to_string(seconds / 60) + " min";
    }
    return std::to_string(seconds) + " s";
}

// A window as the table labels it: its seconds as entered, or no limit.
std::string windowLabel(const PreviewWindow& window) {
    return window ? std::to_string(*window) + " s" : "No limit";
}

// The what-if chart: a logarithmic axis from 10 s (or the smallest window
// under it) to 25 h, a slot apart on the left for 0 s (it finds nothing)
// and one on the right for no limit.
struct WhatIfAxis {
    static constexpr double kWidth = 860, kHeight = 320;
    static constexpr double kLeft = 96, kRight = 760, kTop = 34, kBottom = 262;
    static constexpr double kHighest = 90000;
    double lowest = 10;
    double top = 1;  // the duplicates at the top of the axis

    double x(const PreviewWindow& window) const {
        if (!window) {
            return 815;
        }
        if (*window <= 0) {
            return 58;
        }
        const double at = std::log10(*window / lowest) / std::log10(kHighest / lowest);
        return kLeft + std::clamp(at, 0.0, 1.0) * (kRight - kLeft);
    }
    double y(double duplicates) const { return kBottom - duplicates / top * (kBottom - kTop); }
};

// A round step giving about five lines up to `highest`.
std::uint64_t gridStep(std::uint64_t highest) {
    std::uint64_t step = 1;
    while (true) {
        for (const std::uint64_t factor : {1, 2, 5}) {
            if (highest / (step * factor) <= 5) {
                return step * factor;
            }
        }
        step *= 10;
    }
}

void appendLine(std::string& out, std::string_view cls, double x1, double y1, double x2,
                double y2) {
    out += "<line class=\"";
    out += cls;
    out += "\" x1=\"" + decimal(x1) + "\" y1=\"" + decimal(y1) + "\" x2=\"" + decimal(x2) +
           "\" y2=\"" + decimal(y2) + "\"/>";
}

void appendText(std::string& out, std::string_view cls, double x, double y, std::string_view anchor,
                std::string_view text) {
    out += "<text class=\"";
    out += cls;
    out += "\" x=\"" + decimal(x) + "\" y=\"" + decimal(y) + "\" text-anchor=\"";
    out += anchor;
    out += "\">";
    appendHtml(out, text);
    out += "</text>";
}

const PreviewRow* chosenRow(const PreviewResult& preview) {
    return preview.chosenRow < preview.rows.size() ? &preview.rows[preview.chosenRow] : nullptr;
}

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
    appendFact(out, "Window (the chosen setting)",
               chosen ? html(windowLabel(chosen->window)) : std::string("&#8212;"), "chosen");
    const std::string rule = ruleText(preview.rule);
    appendFact(out, "Match options",
               rule.empty() ? std::string("none: call, band and mode as written") : html(rule),
               "rule");
    appendFact(out, "Program", "kermovanthile " + html(info.version));
    appendFact(out, "Made", html(info.madeAt));
    out += "</table>\n";
}

void appendWhatIfChart(std::string& out, const PreviewResult& preview, const WhatIfAxis& axis) {
    using A = WhatIfAxis;
    out += "<figure><svg id=\"whatif-chart\" viewBox=\"0 0 " + decimal(A::kWidth) + ' ' +
           decimal(A::kHeight) +
           "\" role=\"img\" aria-labelledby=\"whatif-title\"><title id=\"whatif-title\">Duplicates "
           "found against the window</title>";
    // The count axis and its lines.
    const auto top = static_cast<std::uint64_t>(axis.top);
    const std::uint64_t step = gridStep(top);
    for (std::uint64_t value = 0; value <= top; value += step) {
        const double y = axis.y(static_cast<double>(value));
        appendLine(out, "grid", 40, y, A::kWidth - 10, y);
        appendText(out, "tick", 34, y + 4, "end", grouped(value));
    }
    appendLine(out, "axis", 40, A::kBottom, A::kWidth - 10, A::kBottom);
    // The time axis: the table's usual steps.
    std::vector<std::int64_t> ticks{10, 60, 300, 900, 3600, 21600, 90000};
    if (axis.lowest < 10) {
        ticks.insert(ticks.begin(), static_cast<std::int64_t>(axis.lowest));
    }
    for (const std::int64_t tick : ticks) {
        const double x = axis.x(static_cast<std::int32_t>(tick));
        appendLine(out, "axis", x, A::kBottom, x, A::kBottom + 5);
        appendText(out, "tick", x, A::kBottom + 19, "middle", duration(tick));
    }
    bool zero = false;
    for (const PreviewRow& row : preview.rows) {
        zero = zero || (row.window && *row.window == 0);
    }
    if (zero) {
        appendText(out, "tick", axis.x(0), A::kBottom + 19, "middle", "0 s");
    }
    appendText(out, "tick", axis.x(std::nullopt), A::kBottom + 19, "middle", "no limit");
    appendText(out, "tick", (A::kLeft + A::kRight) / 2, A::kBottom + 44, "middle",
               "window (logarithmic scale)");
    // The curve over the windows with a count; no limit and 0 s stand apart.
    std::string points;
    for (const PreviewRow& row : preview.rows) {
        if (!row.failure && row.window && *row.window > 0) {
            points += (points.empty() ? "" : " ") + decimal(axis.x(row.window)) + ',' +
                      decimal(axis.y(row.duplicates));
        }
    }
    if (!points.empty()) {
        out += "<polyline class=\"curve\" points=\"" + points + "\"/>";
    }
    // A count too close to the one before is left to the table.
    double labelled = -100;
    for (const PreviewRow& row : preview.rows) {
        const double x = axis.x(row.window);
        if (row.failure) {
            const double y = A::kTop + 8;
            out += "<g class=\"failed\">";
            appendLine(out, "failure", x - 6, y - 6, x + 6, y + 6);
            appendLine(out, "failure", x - 6, y + 6, x + 6, y - 6);
            appendText(out, "failure-text", x, y + 22, "middle", "fails");
            out += "<title>";
            appendHtml(out, windowLabel(row.window) + ": " + *row.failure);
            out += "</title></g>";
            continue;
        }
        const double y = axis.y(row.duplicates);
        out += "<circle class=\"point\" cx=\"" + decimal(x) + "\" cy=\"" + decimal(y) +
               "\" r=\"4\"><title>" + html(windowLabel(row.window)) + ": " +
               grouped(static_cast<std::uint64_t>(row.duplicates)) + " duplicates</title></circle>";
        if (x - labelled >= 30) {
            appendText(out, "count", x, y - 9, "middle",
                       grouped(static_cast<std::uint64_t>(row.duplicates)));
            labelled = x;
        }
    }
    if (const PreviewRow* chosen = chosenRow(preview)) {
        const double x = axis.x(chosen->window);
        appendLine(out, "chosen", x, A::kTop - 8, x, A::kBottom);
        appendText(out, "chosen-text", x, A::kTop - 14, "middle",
                   "chosen: " + windowLabel(chosen->window));
    }
    // Where the slider stands; shown once the script runs.
    out += "<line id=\"slider-marker\" class=\"marker\" x1=\"0\" y1=\"" + decimal(A::kTop - 8) +
           "\" x2=\"0\" y2=\"" + decimal(A::kBottom) + "\" visibility=\"hidden\"/>";
    out += "</svg></figure>\n";
}

void appendWhatIf(std::string& out, const PreviewResult& preview) {
    WhatIfAxis axis;
    std::int32_t highest = 0;
    for (const PreviewRow& row : preview.rows) {
        if (row.window && *row.window > 0 && *row.window < axis.lowest) {
            axis.lowest = *row.window;
        }
        if (!row.failure) {
            highest = std::max(highest, row.duplicates);
        }
    }
    const std::uint64_t step = gridStep(static_cast<std::uint64_t>(std::max(highest, 1)));
    axis.top = static_cast<double>((static_cast<std::uint64_t>(std::max(highest, 1)) + step - 1) /
                                   step * step);

    out +=
        "<h2>What each window would remove</h2>\n<p>The duplicates a search finds with each "
        "window, or the failure it ends with.</p>\n";
    appendWhatIfChart(out, preview, axis);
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
        out += " data-seconds=\"" + (row.window ? std::to_string(*row.window) : "none") + '"';
        out += " data-x=\"" + decimal(axis.x(row.window)) + '"';
        if (row.failure) {
            out += " data-failure=\"\"><td class=\"n\">" + html(windowLabel(row.window)) +
                   "</td><td class=\"fails\">The search fails: " + html(*row.failure) +
                   "</td></tr>\n";
        } else {
            out += " data-duplicates=\"" + std::to_string(row.duplicates) + "\"><td class=\"n\">" +
                   html(windowLabel(row.window)) + "</td><td class=\"n\">" +
                   grouped(static_cast<std::uint64_t>(row.duplicates)) + "</td></tr>\n";
        }
    }
    out += "</tbody></table>\n";
}

// Where a window falls on the histogram's bins: within its bin, on a
// logarithmic scale between the bin's bounds.
double binPosition(const PreviewWindow& window) {
    if (!window) {
        return static_cast<double>(kGapBounds.size() + 1);
    }
    const double seconds = *window;
    double lower = 0;
    for (std::size_t bin = 0; bin < kGapBounds.size(); ++bin) {
        const auto upper = static_cast<double>(kGapBounds[bin]);
        if (seconds <= upper) {
            const double within =
                lower == 0 ? seconds / upper : std::log(seconds / lower) / std::log(upper / lower);
            return static_cast<double>(bin) + within;
        }
        lower = upper;
    }
    return static_cast<double>(kGapBounds.size());
}

void appendGaps(std::string& out, const PreviewResult& preview) {
    out +=
        "<h2>Time to the nearest repeat</h2>\n<p>For each QSO whose call, band and mode "
        "another QSO shares, the time to the nearest such QSO, before or after it. A window "
        "finds the repeats left of its line.</p>\n";
    if (preview.gaps.empty()) {
        out += "<p id=\"gaps-none\">No histogram for this log.</p>\n";
    } else {
        constexpr double kWidth = 860, kHeight = 300, kLeft = 40, kRight = 850, kTop = 36,
                         kBottom = 236;
        const double binWidth = (kRight - kLeft) / static_cast<double>(preview.gaps.size());
        std::uint64_t highest = 1;
        for (const GapBin& bin : preview.gaps) {
            highest = std::max(highest, bin.qsos);
        }
        out += "<figure><svg id=\"gaps-chart\" viewBox=\"0 0 " + decimal(kWidth) + ' ' +
               decimal(kHeight) +
               "\" role=\"img\" aria-labelledby=\"gaps-title\"><title id=\"gaps-title\">QSOs by "
               "the time to their nearest repeat</title>";
        appendLine(out, "axis", kLeft, kBottom, kRight, kBottom);
        for (std::size_t i = 0; i < preview.gaps.size(); ++i) {
            const GapBin& bin = preview.gaps[i];
            const double height =
                static_cast<double>(bin.qsos) / static_cast<double>(highest) * (kBottom - kTop);
            const double x = kLeft + static_cast<double>(i) * binWidth;
            const std::string label =
                bin.upToSeconds ? "\xE2\x89\xA4 " + duration(*bin.upToSeconds) : "longer";
            out += "<g class=\"bin\" data-qsos=\"" + std::to_string(bin.qsos) + "\" data-up-to=\"" +
                   (bin.upToSeconds ? std::to_string(*bin.upToSeconds) : "none") + "\"><title>" +
                   html(label) + ": " + grouped(bin.qsos) + " QSOs</title><rect x=\"" +
                   decimal(x + 6) + "\" y=\"" + decimal(kBottom - height) + "\" width=\"" +
                   decimal(binWidth - 12) + "\" height=\"" + decimal(height) + "\"/>";
            appendText(out, "count", x + binWidth / 2, kBottom - height - 6, "middle",
                       grouped(bin.qsos));
            appendText(out, "tick", x + binWidth / 2, kBottom + 18, "middle", label);
            out += "</g>";
        }
        if (const PreviewRow* chosen = chosenRow(preview)) {
            const double x = kLeft + std::min(binPosition(chosen->window),
                                              static_cast<double>(preview.gaps.size())) *
                                         binWidth;
            appendLine(out, "chosen", x, kTop - 14, x, kBottom + 24);
            appendText(out, "chosen-text", std::clamp(x, kLeft + 60, kRight - 60), kTop - 20,
                       "middle", "chosen: " + windowLabel(chosen->window));
        }
        out += "</svg></figure>\n";
    }
    out +=
        "<p>QSOs left out because their time, call, band or mode does not convert: <span "
        "id=\"unreadable\">" +
        grouped(preview.unreadable) + "</span></p>\n";
}

void appendTally(std::string& out, std::string_view id, std::string_view what,
                 const std::vector<PreviewTally>& tallies) {
    out += "<div><table id=\"";
    out += id;
    out += "\"><thead><tr><th>";
    out += what;
    out += "</th><th class=\"n\">Duplicates</th></tr></thead><tbody>\n";
    for (const PreviewTally& tally : tallies) {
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
    return kept == duplicate ? html(kept) : html(kept) + " / " + html(duplicate);
}

void appendPairs(std::string& out, const PreviewResult& preview, const ReportInfo& info) {
    const PreviewRow* chosen = chosenRow(preview);
    out += "<h2>The duplicates at the chosen setting</h2>\n";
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
    if (preview.pairs.empty()) {
        out += "<tr><td colspan=\"10\">No duplicates</td></tr>\n";
    }
    out += "</tbody></table>\n";
    const std::string pairFile =
        info.run ? info.run->pairPath : outputName(info.logPath, suffix::kPairs);
    const std::uint64_t listed = preview.pairs.size();
    out += "<p class=\"more\" id=\"more\">";
    if (preview.pairsTotal > listed) {
        out += grouped(preview.pairsTotal - listed) + " more not listed here (" +
               grouped(preview.pairsTotal) + " in all). ";
    }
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
    if (preview.confirmationsTotal > listed) {
        out += "<p class=\"more\">" + grouped(preview.confirmationsTotal - listed) +
               " more not listed here (" + grouped(preview.confirmationsTotal) + " in all).</p>\n";
    }
}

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
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string reportHtml(const PreviewResult& preview, const ReportInfo& info) {
    std::string out;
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
    if (info.run) {
        appendRun(out, *info.run);
    }
    out += "<footer>Made by kermovanthile " + html(info.version) + " on " + html(info.madeAt) +
           ".</footer>\n<script>";
    out += kReportScript;
    out += "</script>\n</body>\n</html>\n";
    return out;
}

}  // namespace kmv
