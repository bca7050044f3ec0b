// The QSO time's rules: the date and time cut from QSO_DATE and TIME_ON, read
// as the field rules of fields.h read a tag, and why a record has none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kmv {

// Where the TIME_ON value stands in `text` (offset and length), for the
// time-synced line, which copies it from the text as read; nullopt without
// the tag. A length that does not convert throws Failure.
struct Span {
    std::size_t offset = 0;
    std::size_t length = 0;
};
std::optional<Span> timeOnSpan(std::string_view text, std::size_t timeOnAt);

// Why a record has no QSO time, in the order the rule finds out.
enum class TimeFault : std::uint8_t {
    None,
    NoDate,    // no QSO_DATE tag
    Length,    // TIME_ON's length does not convert
    NoTime,    // no TIME_ON tag
    DateTime,  // the stamp is no real date and time
};

// The date and time as cut from the record, "YYYY-MM-DD HH:MM:SS" before
// conversion: the eight characters after the ">" that closes the QSO_DATE tag,
// and TIME_ON (four digits gain "00"). Throws Failure when a field is missing
// or TIME_ON's length does not convert; `call` only names the record in the
// message when a field is missing; the date comes first.
std::string qsoStamp(std::string_view text, std::size_t qsoDateAt, std::size_t timeOnAt,
                     std::string_view call);

// The QSO time: days since 1899-12-30 with the time of day as the fraction,
// the stamp's value; or why there is none (`time` is then left alone).
TimeFault tryQsoTime(std::string_view text, std::size_t qsoDateAt, std::size_t timeOnAt,
                     double& time);

// As tryQsoTime; throws Failure with timeFailure's message.
double qsoTime(std::string_view text, std::size_t qsoDateAt, std::size_t timeOnAt,
               std::string_view call);

// The message for the fault that tryQsoTime gave.
std::string timeFailure(std::string_view text, std::size_t qsoDateAt, std::size_t timeOnAt,
                        std::string_view call, TimeFault fault);

// What a second line of a failure calls the field at fault: "TIME_ON length",
// "QSO_DATE", "TIME_ON", or "QSO_DATE and TIME_ON" for a stamp that is no real
// date and time (its text shows which part is wrong).
std::string_view faultField(TimeFault fault);

}  // namespace kmv
