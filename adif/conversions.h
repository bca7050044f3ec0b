// Text-to-number conversions with the messages users see when a log holds
// something that does not convert.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kmv {

// Integer: optional leading spaces, then decimal digits with an optional sign,
// or hexadecimal digits after "$", "x", "X", "0x" or "0X"; nothing may follow
// and the value must fit a signed 32-bit number.
std::optional<std::int32_t> tryParseInt(std::string_view text);

// As tryParseInt; throws Failure with notAnInteger(text).
std::int32_t parseInt(std::string_view text);

// "'TEXT' is not a valid integer value".
std::string notAnInteger(std::string_view text);

// "Y-M-D H:M:S", every part one or more ASCII digits, a real Gregorian date
// in years 1..9999 and a time of day. Gives days since 1899-12-30 00:00 with
// the time of day as the fraction.
std::optional<double> tryParseDateTime(std::string_view text);

// The same value from the parts as numbers (nullopt when they make no real
// date and time).
std::optional<double> dateTimeValue(std::int64_t year, std::int64_t month, std::int64_t day,
                                    std::int64_t hour, std::int64_t minute, std::int64_t second);

// As tryParseDateTime; throws Failure with notADateTime(text).
double parseDateTime(std::string_view text);

// "'TEXT' is not a valid date and time".
std::string notADateTime(std::string_view text);

}  // namespace kmv
