/*
 * Builds two SVG charts as text appended to the page's string. whatIfAxis first scans the rows to
 * fix the scale, and appendWhatIfChart then places ticks, curve, points and the chosen line
 * through that one axis, so they agree with each other. appendGapsChart works out its own linear
 * layout and uses binPosition to set the chosen window among the bars. Both charts paint in
 * writing order, later elements over earlier ones, and send their labels through appendText, which
 * escapes them.
 */
#include "output/report_charts.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

#include "output/report_text.h"

namespace kmv::report {
namespace {

// A round step giving about five lines up to `highest`.
std::uint64_t gridStep(std::uint64_t highest) {
    // Tries 1, 2, 5, 10, 20, 50 and so on until the whole-number quotient is 5 or less. For 37 the
    // quotients are 37, 18, 7 and 3, so the step is 10.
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

// Only `text` is escaped; `cls` and `anchor` go into the attributes as they are, so pass fixed
// words there. `y` is the baseline, not the middle of the text.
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

// Where a window falls on the histogram's bins: within its bin, on a
// logarithmic scale between the bin's bounds.
double binPosition(const PreviewWindow& window) {
    // One past the last bound's position; appendGapsChart caps it to the chart's right edge.
    if (!window) {
        return static_cast<double>(kGapBounds.size() + 1);
    }
    const double seconds = *window;
    double lower = 0;
    for (std::size_t bin = 0; bin < kGapBounds.size(); ++bin) {
        const auto upper = static_cast<double>(kGapBounds[bin]);
        if (seconds <= upper) {
            // The first bin starts at 0, which has no logarithm, so it is linear. Between bounds
            // of 10 and 1000, a window of 100 gives log 10 / log 100 = 0.5, the middle of the bin.
            // A window equal to the upper bound gives 1, the bin's right edge.
            const double within =
                lower == 0 ? seconds / upper : std::log(seconds / lower) / std::log(upper / lower);
            return static_cast<double>(bin) + within;
        }
        lower = upper;
    }
    return static_cast<double>(kGapBounds.size());
}

}  // namespace

WhatIfAxis whatIfAxis(const PreviewResult& preview) {
    WhatIfAxis axis;
    std::int32_t highest = 0;
    for (const PreviewRow& row : preview.rows) {
        // A failed row still widens the time axis, since its cross needs a place, but its count is
        // left out below. 0 is passed over because the axis divides by `lowest` and takes
        // logarithms.
        if (row.window && *row.window > 0 && *row.window < axis.lowest) {
            axis.lowest = *row.window;
        }
        if (!row.failure) {
            highest = std::max(highest, row.duplicates);
        }
    }
    // At least 1, so that `top` is never 0 when the axis divides by it. A highest count of 37
    // gives step 10 and (37 + 9) / 10 * 10 = 40 as the top.
    const std::uint64_t step = gridStep(static_cast<std::uint64_t>(std::max(highest, 1)));
    axis.top = static_cast<double>((static_cast<std::uint64_t>(std::max(highest, 1)) + step - 1) /
                                   step * step);
    return axis;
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
    // A window under 10 s moves the left end of the axis, so that end gets its own tick. With a
    // lowest of 3, the 3 s tick stands at x = 96 and the 10 s tick moves right to about 173.5.
    if (axis.lowest < 10) {
        ticks.insert(ticks.begin(), static_cast<std::int64_t>(axis.lowest));
    }
    for (const std::int64_t tick : ticks) {
        const double x = axis.x(static_cast<std::int32_t>(tick));
        appendLine(out, "axis", x, A::kBottom, x, A::kBottom + 5);
        appendText(out, "tick", x, A::kBottom + 19, "middle", duration(tick));
    }
    // The 0 s slot is labelled only when some row uses it, whereas the no-limit slot below is
    // labelled in every chart.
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
    // Points are joined in row order, so the curve runs left to right only if the rows go from
    // short windows to long. A failed row adds no point, and the line passes straight from the row
    // before it to the row after.
    for (const PreviewRow& row : preview.rows) {
        if (!row.failure && row.window && *row.window > 0) {
            // Appended piece by piece: GCC 12 sees a false overlap in
            // `"literal" + std::string&&` here (-Wrestrict).
            if (!points.empty()) {
                points += ' ';
            }
            points += decimal(axis.x(row.window));
            points += ',';
            points += decimal(axis.y(row.duplicates));
        }
    }
    if (!points.empty()) {
        out += "<polyline class=\"curve\" points=\"" + points + "\"/>";
    }
    // A count too close to the one before is left to the table.
    double labelled = -100;
    for (const PreviewRow& row : preview.rows) {
        const double x = axis.x(row.window);
        // A failed search has no count to give a height, so its cross sits at a fixed place near
        // the top. The reason goes into the title, escaped because it is free text.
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
        // The distance is taken from the last count written, not from the last point. With points
        // at 96, 120 and 130, the second is skipped (24 apart) and the third is labelled (34
        // apart). The title of a skipped point still gives its count.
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

void appendGapsChart(std::string& out, const PreviewResult& preview) {
    constexpr double kWidth = 860, kHeight = 300, kLeft = 40, kRight = 850, kTop = 36,
                     kBottom = 236;
    // Divides by the number of bins, so `gaps` must not be empty. Nine bins would be 90 units wide
    // each.
    const double binWidth = (kRight - kLeft) / static_cast<double>(preview.gaps.size());
    // Starts at 1 so that a histogram with only empty bins draws bars of height 0 instead of
    // dividing 0 by 0.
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
        // The fullest bin takes the whole 200 units between kTop and kBottom; with 80 QSOs there,
        // a bin of 20 is 50 units high.
        const double height =
            static_cast<double>(bin.qsos) / static_cast<double>(highest) * (kBottom - kTop);
        const double x = kLeft + static_cast<double>(i) * binWidth;
        const std::string label =
            bin.upToSeconds ? "\xE2\x89\xA4 " + duration(*bin.upToSeconds) : "longer";
        // The data attributes carry plain digits, without the commas of the visible counts. The
        // bar is inset by 6 units on each side, which leaves 12 between neighbours.
        out += "<g class=\"bin\" data-qsos=\"" + std::to_string(bin.qsos) + "\" data-up-to=\"" +
               (bin.upToSeconds ? std::to_string(*bin.upToSeconds) : "none") + "\"><title>" +
               html(label) + ": " + grouped(bin.qsos) + " QSOs</title><rect x=\"" + decimal(x + 6) +
               "\" y=\"" + decimal(kBottom - height) + "\" width=\"" + decimal(binWidth - 12) +
               "\" height=\"" + decimal(height) + "\"/>";
        appendText(out, "count", x + binWidth / 2, kBottom - height - 6, "middle",
                   grouped(bin.qsos));
        appendText(out, "tick", x + binWidth / 2, kBottom + 18, "middle", label);
        out += "</g>";
    }
    if (const PreviewRow* chosen = chosenRow(preview)) {
        // binPosition counts in bins, so one unit is one bar's width. The cap keeps a window
        // without limit on the chart.
        const double x = kLeft + std::min(binPosition(chosen->window),
                                          static_cast<double>(preview.gaps.size())) *
                                     binWidth;
        appendLine(out, "chosen", x, kTop - 14, x, kBottom + 24);
        // Only the text is held 60 units from the ends, as it is centred and would run over the
        // edge; the line stays at its true place. For a window of 0 the line is at 40 and the text
        // at 100.
        appendText(out, "chosen-text", std::clamp(x, kLeft + 60, kRight - 60), kTop - 20, "middle",
                   "chosen: " + windowLabel(chosen->window));
    }
    out += "</svg></figure>\n";
}

}  // namespace kmv::report
