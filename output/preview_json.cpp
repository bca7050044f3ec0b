/*
 * Builds the preview's JSON text by hand, appending to one string from front to back, so the order
 * of the statements is the order of the keys. previewJson writes numbers with std::to_string and
 * passes free text through appendJsonString. That function walks the text by the lengths
 * utf8Length returns, which is how bytes that are not valid UTF-8 are found and replaced.
 */
#include "output/preview_json.h"

#include <cstdint>

namespace kmv {

// The lead byte sets the length and the range allowed for the second byte; later bytes need only
// lie in 0x80 to 0xBF. For ED A0 80, which would be the surrogate U+D800, the range ends at 0x9F,
// so 0xA0 is refused and the result is 0.
std::size_t utf8Length(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        // C0 and C1 are left out of this range because they could only begin overlong forms of
        // ASCII.
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // No overlong forms, no surrogates.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        // F4 8F BF BF is U+10FFFF, the last code point, so nothing above 0x8F may follow F4.
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The size test must come first: it keeps byte(1) and the loop below inside the text when a
    // sequence is cut off at the end.
    if (text.size() < length || byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) {
            return 0;
        }
    }
    return length;
}

namespace {

// Leaves the object open, so that the caller can add keys before it writes the closing brace.
void appendWindow(std::string& out, const PreviewWindow& window) {
    out += "{\"seconds\": ";
    out += window ? std::to_string(*window) : "null";
}

}  // namespace

void appendJsonString(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    while (!text.empty()) {
        const auto c = static_cast<unsigned char>(text[0]);
        const std::size_t length = utf8Length(text);
        // Only one byte is dropped, so valid text right after a bad byte survives: C3 41 gives
        // U+FFFD, then "A".
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            text.remove_prefix(1);
            continue;
        }
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20 || c == 0x7F) {
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            out.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
    out += '"';
}

std::string previewJson(const PreviewResult& result, std::string_view logPath,
                        const PreviewWindow& chosen) {
    std::string out = "{\"log\": ";
    appendJsonString(out, logPath);
    out += ", \"qsos\": " + std::to_string(result.qsos);
    out += ", \"qsosWithoutCall\": " + std::to_string(result.qsosWithoutCall);
    out += ", \"calls\": " + std::to_string(result.calls);
    out += ", \"repeatedCalls\": " + std::to_string(result.repeatedCalls);
    out += ", \"chosen\": ";
    appendWindow(out, chosen);
    out += "}, \"windows\": [";
    for (std::size_t w = 0; w < result.rows.size(); ++w) {
        const PreviewRow& row = result.rows[w];
        out += w == 0 ? "" : ", ";
        appendWindow(out, row.window);
        // A row carries either "failure" or "duplicates", never both, so a reader has to test
        // which key is there.
        if (row.failure) {
            out += ", \"failure\": ";
            appendJsonString(out, *row.failure);
        } else {
            out += ", \"duplicates\": " + std::to_string(row.duplicates);
        }
        out += '}';
    }
    out += "], \"gaps\": [";
    for (std::size_t b = 0; b < result.gaps.size(); ++b) {
        const GapBin& bin = result.gaps[b];
        out += b == 0 ? "{\"upToSeconds\": " : ", {\"upToSeconds\": ";
        out += bin.upToSeconds ? std::to_string(*bin.upToSeconds) : "null";
        out += ", \"qsos\": " + std::to_string(bin.qsos) + "}";
    }
    out += "], \"unreadable\": " + std::to_string(result.unreadable);
    // Only a rule other than the default adds keys: the default object stays
    // as readers of it know it.
    if (const std::string options = ruleText(result.rule); !options.empty()) {
        out += ", \"options\": ";
        appendJsonString(out, options);
    }
    if (result.rule.keepConfirmations) {
        out += ", \"confirmations\": [";
        for (std::size_t c = 0; c < result.confirmations.size(); ++c) {
            const PreviewConfirmation& change = result.confirmations[c];
            out += c == 0 ? "{\"qso\": " : ", {\"qso\": ";
            out += std::to_string(change.kept) + ", \"field\": ";
            appendJsonString(out, change.field);
            out += ", \"was\": ";
            appendJsonString(out, change.before);
            out += ", \"now\": ";
            appendJsonString(out, change.after);
            out += ", \"from\": " + std::to_string(change.from) + "}";
        }
        // The total is written apart from the list, which may hold fewer entries than were
        // counted.
        out += "], \"confirmationsTotal\": " + std::to_string(result.confirmationsTotal);
    }
    out += "}\n";
    return out;
}

}  // namespace kmv
