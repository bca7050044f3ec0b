// The report page's two charts, as inline SVG: the duplicates each window
// finds, and the histogram of the time to the nearest repeat.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>

#include "search/preview.h"

namespace kmv::report {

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

// The axis that fits the preview's windows and counts.
WhatIfAxis whatIfAxis(const PreviewResult& preview);

// The what-if chart on `axis`: a point per window (a cross where the search
// fails), the curve through them, the chosen window and the slider's marker.
void appendWhatIfChart(std::string& out, const PreviewResult& preview, const WhatIfAxis& axis);

// The gap histogram: a bar per bin, and the chosen window's line; the
// preview has bins.
void appendGapsChart(std::string& out, const PreviewResult& preview);

}  // namespace kmv::report
