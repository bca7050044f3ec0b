// The field rules: each finds the first occurrence of its tag in a record text
// (in any letter case) and reads characters at fixed places from there, guided
// by the length written in the tag. Values come out upper-cased (ASCII only),
// exactly as if the rule had read an upper-cased copy of the record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kmv {

// ASCII-only upper-casing, the only case change the system makes.
void upperInPlace(std::string& text);
std::string upper(std::string_view text);
char upperChar(char c);

// Position of `tag` in `text`, ignoring ASCII letter case, or npos.
std::size_t findNoCase(std::string_view text, std::string_view tag, std::size_t from = 0);

// CALL, BAND, MODE and TIME_ON read a tag written in full, <NAME:DIGITS> or
// <NAME:DIGITS:TYPE>, by its whole length (any number of digits), the value
// right after the ">". Any other text after the colon is read by a short
// length: one digit, or for CALL two digits when no ">" follows the first,
// the value then starting at the third or fourth character after the colon
// whatever stands before it. A length that does not convert throws Failure.

// The call; nullopt when the text holds no "<CALL:".
std::optional<std::string> callValue(std::string_view text);

// Band and mode of a record. A record without the tag has the empty value.
std::string bandValue(std::string_view text);
std::string modeValue(std::string_view text);

// Where the TIME_ON value stands in `text` (offset and length), for the
// time-synced line, which copies it from the text as read.
struct Span {
    std::size_t offset = 0;
    std::size_t length = 0;
};
std::optional<Span> timeOnSpan(std::string_view text);

// Where the first tag of each field the comparisons read stands in a record
// (npos when the record has none), found in one pass over the text.
struct TagPositions {
    std::size_t band = std::string_view::npos;
    std::size_t mode = std::string_view::npos;
    std::size_t timeOn = std::string_view::npos;
    std::size_t qsoDate = std::string_view::npos;
};
TagPositions locateTags(std::string_view text);

// The same rules, at positions locateTags found.
std::string bandValue(std::string_view text, const TagPositions& tags);
std::string modeValue(std::string_view text, const TagPositions& tags);
std::optional<Span> timeOnSpan(std::string_view text, const TagPositions& tags);
double qsoTime(std::string_view text, const TagPositions& tags, std::string_view call);

// "YYYY-MM-DD" and "HH:MM:SS" as cut from the record, before conversion.
std::string dateText(std::string_view text, std::string_view call);
std::string timeText(std::string_view text, std::string_view call);

// The QSO time: days since 1899-12-30 with the time of day as the fraction.
// `call` only names the record in the message when a field is missing.
double qsoTime(std::string_view text, std::string_view call);

// The seconds field read as a number of window units (0 when it is no number).
std::int32_t windowUnits(std::string_view secondsText);

// The window's length in days: units of 0.000694/60 day, held with a 64-bit
// mantissa.
long double windowLength(std::int32_t units);

// Whether a candidate lies within the window around a reference.
bool withinWindow(double reference, double candidate, std::int32_t units, bool noLimit);

}  // namespace kmv
