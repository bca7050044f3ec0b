/*
 * Turns values into the text the page shows. appendHtml walks its input one UTF-8 character at a
 * time and html wraps it for use inside expressions; the number and time helpers return plain text
 * that they do not escape.
 */
#include "output/report_text.h"

#include <cstdio>

#include "output/preview_json.h"

namespace kmv::report {

void appendHtml(std::string& out, std::string_view text) {
    while (!text.empty()) {
        const auto c = static_cast<unsigned char>(text[0]);
        const std::size_t length = utf8Length(text);
        // A length of 0 marks a broken sequence: one byte is dropped for one replacement mark, so
        // the loop moves on and picks up again at the next byte.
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

std::string grouped(std::uint64_t value) {
    const std::string digits = std::to_string(value);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where a multiple of three digits remains; the test on `i` keeps 123456
        // from starting with one.
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            out += ',';
        }
        out += digits[i];
    }
    return out;
}

std::string decimal(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.1f", value);
    std::string out(text);
    // 12.04 prints as "12.0" and becomes "12"; -0.04 prints as "-0.0", is cut to "-0" and returned
    // as "0".
    if (out.size() > 2 && out.compare(out.size() - 2, 2, ".0") == 0) {
        out.resize(out.size() - 2);
    }
    return out == "-0" ? "0" : out;
}

std::string duration(std::int64_t seconds) {
    // The largest unit that divides evenly wins: 90000 is no whole number of days and gives "25
    // h", 5400 gives "90 min". 0 falls through to "0 s".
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

std::string windowLabel(const PreviewWindow& window) {
    return window ? std::to_string(*window) + " s" : "No limit";
}

const PreviewRow* chosenRow(const PreviewResult& preview) {
    // Points into `preview`, so it must not outlive the preview's rows.
    return preview.chosenRow < preview.rows.size() ? &preview.rows[preview.chosenRow] : nullptr;
}

}  // namespace kmv::report
