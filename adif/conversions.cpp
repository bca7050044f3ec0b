/*
 * Turns text from a log into 32-bit integers and serial date-times by strict parsing: a stray
 * character or an out-of-range part makes the whole conversion fail. The try functions report
 * failure as nullopt, while their throwing partners raise Failure with a message quoting the text.
 * Dates are cut into six numbers from left to right, checked against the calendar, and then
 * counted in days from a fixed epoch.
 */
#include "adif/conversions.h"

#include <string>

#include "platform/failure.h"

namespace kmv {
namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

int hexDigit(char c) {
    if (isDigit(c)) {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::optional<std::int32_t> parseHex(std::string_view digits) {
    // Refuses a prefix with nothing after it, such as "$" alone.
    if (digits.empty()) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (char c : digits) {
        const int d = hexDigit(c);
        if (d < 0) {
            return std::nullopt;
        }
        value = value * 16 + d;
        // Checked after each digit, so the 64-bit value cannot overflow however long the text is.
        // "$7FFFFFFF" is accepted and "$80000000" refused; hexadecimal never wraps to a negative
        // number.
        if (value > INT32_MAX) {
            return std::nullopt;
        }
    }
    return static_cast<std::int32_t>(value);
}

// Parses an unsigned run of decimal digits that must be the whole text.
std::optional<std::int64_t> parseDigits(std::string_view digits, std::int64_t limit) {
    if (digits.empty()) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (char c : digits) {
        if (!isDigit(c)) {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
        // `limit` must leave room for one more digit in 64 bits, as the limits passed in this file
        // do.
        if (value > limit) {
            return std::nullopt;
        }
    }
    return value;
}

}  // namespace

std::optional<std::int32_t> tryParseInt(std::string_view text) {
    std::size_t i = 0;
    // Only spaces are skipped; a tab makes the conversion fail.
    while (i < text.size() && text[i] == ' ') {
        ++i;
    }
    std::string_view rest = text.substr(i);
    if (rest.empty()) {
        return std::nullopt;
    }
    // Hexadecimal is recognised before the sign is taken off, so "-$10" goes on to the decimal
    // parse and fails there.
    if (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X') {
        return parseHex(rest.substr(1));
    }
    if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
        return parseHex(rest.substr(2));
    }
    bool negative = false;
    if (rest[0] == '+' || rest[0] == '-') {
        negative = rest[0] == '-';
        rest.remove_prefix(1);
    }
    // The negative range reaches one further, so "-2147483648" converts while "2147483648" does
    // not. Negating in 64 bits keeps that case from overflowing.
    const auto value = parseDigits(rest, std::int64_t{INT32_MAX} + (negative ? 1 : 0));
    if (!value) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(negative ? -*value : *value);
}

std::int32_t parseInt(std::string_view text) {
    if (auto value = tryParseInt(text)) {
        return *value;
    }
    throw Failure(notAnInteger(text));
}

namespace {

// "'TEXT'" and what it is not (built by appending: GCC 12 warns wrongly about
// a chain of string additions here).
std::string quoted(std::string_view text, std::string_view isNot) {
    std::string message;
    message.reserve(text.size() + isNot.size() + 2);
    message += '\'';
    message.append(text);
    message += '\'';
    message.append(isNot);
    return message;
}

}  // namespace

std::string notAnInteger(std::string_view text) {
    return quoted(text, " is not a valid integer value");
}

namespace {

// Days from 1970-01-01 to a proleptic Gregorian date.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, which puts the leap day at the end of the year; January and
    // February belong to the year before.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era is 400 years, or 146097 days. For 1970-01-01 the year becomes 1969, era 4, with
    // 135080 days into it: 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

bool isLeap(std::int64_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

unsigned daysInMonth(std::int64_t y, std::int64_t m) {
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // `m` must be 1 to 12, as it indexes the table.
    return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}

// Takes the digits up to `sep` (or to the end when sep is 0) off the front.
std::optional<std::int64_t> takeNumber(std::string_view& text, char sep) {
    std::size_t end = sep == 0 ? text.size() : text.find(sep);
    if (end == std::string_view::npos) {
        return std::nullopt;
    }
    // The cap keeps each part small; the real ranges are checked in dateTimeValue.
    auto value = parseDigits(text.substr(0, end), 99999999);
    // The separator goes too, so the next call starts on the following part.
    text.remove_prefix(sep == 0 ? end : end + 1);
    return value;
}

}  // namespace

std::optional<double> tryParseDateTime(std::string_view text) {
    // Each call shortens `text`, so the order of these lines is the order of the format. A second
    // space before the hour would land in the hour's digits and fail.
    const auto year = takeNumber(text, '-');
    const auto month = takeNumber(text, '-');
    const auto day = takeNumber(text, ' ');
    const auto hour = takeNumber(text, ':');
    const auto minute = takeNumber(text, ':');
    const auto second = takeNumber(text, 0);
    if (!year || !month || !day || !hour || !minute || !second) {
        return std::nullopt;
    }
    return dateTimeValue(*year, *month, *day, *hour, *minute, *second);
}

std::optional<double> dateTimeValue(std::int64_t year, std::int64_t month, std::int64_t day,
                                    std::int64_t hour, std::int64_t minute, std::int64_t second) {
    // The month is tested before daysInMonth uses it, and short-circuiting keeps a bad month from
    // reading outside its table. A second of 60 is refused.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > daysInMonth(year, month) || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 59) {
        return std::nullopt;
    }
    static const std::int64_t kEpoch = daysFromCivil(1899, 12, 30);
    const std::int64_t days =
        daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kEpoch;
    // Whole milliseconds over the milliseconds of a day: 12:00:00 gives 0.5, so 1970-01-01 at noon
    // is 25569.5.
    const double fraction =
        static_cast<double>(hour * 3600000 + minute * 60000 + second * 1000) / 86400000.0;
    // Before the epoch the day number is negative and the time of day counts
    // towards zero, as in the classic serial date format.
    return days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
}

double parseDateTime(std::string_view text) {
    if (auto value = tryParseDateTime(text)) {
        return *value;
    }
    throw Failure(notADateTime(text));
}

std::string notADateTime(std::string_view text) {
    return quoted(text, " is not a valid date and time");
}

}  // namespace kmv
