/*
 * Turns a whole ADIF text into records by following the length each tag states. readAdif finds
 * "<EOH>", then steps from field to field through readField, which gives back either an error text
 * or a field and the position just past its value. Tags are searched for in an upper-case copy
 * while names, types and values are cut from the original, so one offset has to fit both strings.
 */
#include "support/adif_reader.h"

#include <charconv>

namespace kmv::testing {
namespace {

// Changes one byte for one byte and ASCII letters alone, which keeps offsets in the copy equal to
// those in the text.
std::string upperCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

bool space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool digit(char c) {
    return c >= '0' && c <= '9';
}

// One tag and its value from `at` (a "<"); the error text, or empty with the
// field and `next` past its value.
std::string readField(std::string_view text, std::string_view upper, std::size_t at,
                      AdifField& field, std::size_t& next) {
    std::size_t i = at + 1;
    while (i < text.size() && text[i] != ':' && text[i] != '>' && text[i] != '<') {
        ++i;
    }
    if (i == at + 1 || i == text.size() || text[i] != ':') {
        return "a tag with no name or no length";
    }
    field.name = std::string(text.substr(at + 1, i - at - 1));
    const std::size_t digits = ++i;
    while (i < text.size() && digit(text[i])) {
        ++i;
    }
    std::size_t length = 0;
    const auto [stop, problem] = std::from_chars(text.data() + digits, text.data() + i, length);
    // "<CALL:>" fails on the first test, a length too large for size_t on the second. The last
    // test lets the code below read text[i].
    if (i == digits || problem != std::errc() || stop != text.data() + i || i == text.size()) {
        return "the " + field.name + " tag's length is not a number";
    }
    field.type.clear();
    if (text[i] == ':') {
        const std::size_t type = ++i;
        while (i < text.size() && text[i] != '>' && text[i] != '<') {
            ++i;
        }
        field.type = std::string(text.substr(type, i - type));
    }
    if (i == text.size() || text[i] != '>') {
        return "the " + field.name + " tag does not close";
    }
    ++i;
    // Compares with the bytes left, because i + length could wrap around for a huge length.
    if (length > text.size() - i) {
        return "the " + field.name + " value runs past the end";
    }
    field.value = std::string(text.substr(i, length));
    // The run cuts records at every <EOR>, a value's too.
    if (upper.substr(i, length).find("<EOR>") != std::string_view::npos) {
        return "the " + field.name + " value holds <EOR>";
    }
    next = i + length;
    return {};
}

}  // namespace

AdifFile readAdif(std::string_view text) {
    AdifFile file;
    const std::string upper = upperCase(text);
    const std::size_t eoh = upper.find("<EOH>");
    if (eoh == std::string::npos) {
        file.error = "no <EOH>";
        return file;
    }
    std::size_t at = text.find('<', eoh + 5);
    while (at != std::string_view::npos) {
        AdifRecord record;
        record.begin = at;
        std::size_t i = at;
        for (;;) {
            while (i < text.size() && space(text[i])) {
                ++i;
            }
            if (i == text.size()) {
                return file;  // never ended: not a record
            }
            // Asked before readField, which would refuse "<EOR>" as a tag with no length.
            if (upper.compare(i, 5, "<EOR>") == 0) {
                i += 5;
                break;
            }
            std::string error;
            AdifField field;
            std::size_t next = i;
            if (text[i] != '<') {
                error = "text between fields at byte " + std::to_string(i);
            } else {
                error = readField(text, upper, i, field, next);
            }
            if (!error.empty()) {
                // The fields read before the error stay in the record.
                record.error = error;
                const std::size_t eor = upper.find("<EOR>", i + 1);
                if (eor == std::string::npos) {
                    return file;
                }
                i = eor + 5;
                break;
            }
            record.fields.push_back(std::move(field));
            i = next;
        }
        record.end = i;
        file.records.push_back(std::move(record));
        at = text.find('<', i);
    }
    return file;
}

}  // namespace kmv::testing
