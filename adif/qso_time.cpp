/*
 * Cuts a QSO's date and time out of a record's text at tag offsets the caller supplies, and turns
 * them into a day number, a stamp text or a failure message. tryQsoTime first tries a direct
 * reading of plain digits; whatever that declines goes through the stamp text and
 * tryParseDateTime, which also settles which fault is reported. Faults travel as TimeFault values,
 * which qsoStamp and qsoTime turn into exceptions through timeFailure. That function reads the
 * record again, so it needs the same text and offsets that gave the fault.
 */
#include "adif/qso_time.h"

#include "adif/conversions.h"
#include "adif/fields.h"
#include "adif/tag_value.h"
#include "platform/failure.h"

namespace kmv {

using tags::lengthFailure;
using tags::sub;
using tags::TagValue;
using tags::tagValue;

std::optional<Span> timeOnSpan(std::string_view text, std::size_t timeOnAt) {
    const TagValue value = tagValue(text, timeOnAt, kTimeOnTag);
    if (value.is == TagValue::Is::BadLength) {
        throw Failure(lengthFailure(value.text));
    }
    if (value.is == TagValue::Is::Missing) {
        return std::nullopt;
    }
    // A tag with an empty value is still a tag: it gives a span of length 0 at offset 0, not
    // nullopt, and the pointer subtraction below is made only for a value that has bytes.
    if (value.text.empty()) {
        return Span{};
    }
    // The subtraction needs value.text to be a view into `text` itself; a copy of the value would
    // make the offset meaningless.
    return Span{static_cast<std::size_t>(value.text.data() - text.data()), value.text.size()};
}

namespace {

// Appends the date text: the eight characters after the ">" that closes the
// tag (its length and type are not read), as YYYY-MM-DD.
TimeFault appendDate(std::string& out, std::string_view text, std::size_t at) {
    if (at == std::string_view::npos) {
        return TimeFault::NoDate;
    }
    std::string_view rest = text.substr(at + 1);
    const std::size_t close = rest.find('>');
    // A tag that is never closed leaves no date characters, yet that is not NoDate: the malformed
    // stamp is left for the parser to refuse. With "<QSO_DATE:8>20240131" the rest is "20240131"
    // and the text becomes 2024-01-31.
    rest = close == std::string_view::npos ? std::string_view{} : rest.substr(close + 1);
    out.append(sub(rest, 0, 4)).append("-").append(sub(rest, 4, 2));
    out.append("-").append(sub(rest, 6, 2));
    return TimeFault::None;
}

// Appends the time text: TIME_ON (four digits gain "00") as HH:MM:SS.
TimeFault appendTime(std::string& out, std::string_view text, std::size_t at) {
    const TagValue value = tagValue(text, at, kTimeOnTag);
    if (value.is == TagValue::Is::BadLength) {
        return TimeFault::Length;
    }
    if (value.is == TagValue::Is::Missing) {
        return TimeFault::NoTime;
    }
    // Only the first six characters can reach the time text; a value of any
    // length is cut to them.
    char digits[6] = {};
    std::size_t size = value.text.copy(digits, sizeof digits);
    // The test is on the full value, not on the cut copy. "1234" becomes 12:34:00, while "12345"
    // gains nothing and gives 12:34:5, and "12345678" is cut to 12:34:56.
    if (value.text.size() == 4) {
        digits[4] = digits[5] = '0';
        size = 6;
    }
    const std::string_view v(digits, size);
    out.append(sub(v, 0, 2)).append(":").append(sub(v, 2, 2)).append(":").append(sub(v, 4, 2));
    return TimeFault::None;
}

// The stamp, appended to `out`; the first fault met, if any.
TimeFault appendStamp(std::string& out, std::string_view text, std::size_t qsoDateAt,
                      std::size_t timeOnAt) {
    // The date is tried first, so a record that lacks both fields reports NoDate. On a fault `out`
    // keeps whatever was already appended.
    if (const TimeFault fault = appendDate(out, text, qsoDateAt); fault != TimeFault::None) {
        return fault;
    }
    out += ' ';
    if (const TimeFault fault = appendTime(out, text, timeOnAt); fault != TimeFault::None) {
        return fault;
    }
    // This changes the whole of `out`, not just the part appended here, so callers pass a string
    // that holds nothing else.
    upperInPlace(out);
    return TimeFault::None;
}

}  // namespace

// Checks only that the fields can be cut, not that they make a real date: 20240231 with 1200
// returns "2024-02-31 12:00:00" without throwing.
std::string qsoStamp(std::string_view text, std::size_t qsoDateAt, std::size_t timeOnAt,
                     std::string_view call) {
    std::string stamp;
    if (const TimeFault fault = appendStamp(stamp, text, qsoDateAt, timeOnAt);
        fault != TimeFault::None) {
        throw Failure(timeFailure(text, qsoDateAt, timeOnAt, call, fault));
    }
    return stamp;
}

namespace {

// The number of `count` digits at `p`, or -1 when one of them is no digit.
std::int64_t digitsAt(const char* p, int count) {
    // There is no bounds check, so the caller must have made sure that `count` bytes can be read
    // at `p`. A real result is never negative, which keeps -1 free as the mark for a non-digit.
    std::int64_t value = 0;
    for (int i = 0; i < count; ++i) {
        if (p[i] < '0' || p[i] > '9') {
            return -1;
        }
        value = value * 10 + (p[i] - '0');
    }
    return value;
}

// The QSO time when both fields are plain digits (eight for the date, four or
// six for the time) that make a real date and time: the value the text rule
// gives, without building its text. nullopt sends the record the long way.
std::optional<double> plainQsoTime(std::string_view text, std::size_t qsoDateAt,
                                   std::size_t timeOnAt) {
    if (qsoDateAt == std::string_view::npos || timeOnAt == std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t close = text.find('>', qsoDateAt + 1);
    // At least eight bytes must follow the ">", as the date is read through a bare pointer below.
    // The subtraction cannot wrap, since `close` is a position inside `text`.
    if (close == std::string_view::npos || text.size() - close - 1 < 8) {
        return std::nullopt;
    }
    const char* date = text.data() + close + 1;
    const TagValue value = tagValue(text, timeOnAt, kTimeOnTag);
    const std::string_view time = value.text;
    if (value.is != TagValue::Is::Found || (time.size() != 6 && time.size() != 4)) {
        return std::nullopt;
    }
    const std::int64_t year = digitsAt(date, 4);
    const std::int64_t month = digitsAt(date + 4, 2);
    const std::int64_t day = digitsAt(date + 6, 2);
    const std::int64_t hour = digitsAt(time.data(), 2);
    const std::int64_t minute = digitsAt(time.data() + 2, 2);
    const std::int64_t second = time.size() == 6 ? digitsAt(time.data() + 4, 2) : 0;
    // Or-ing the values keeps the sign bit if one of them is -1, so a single test covers all six.
    if ((year | month | day | hour | minute | second) < 0) {
        return std::nullopt;
    }
    return dateTimeValue(year, month, day, hour, minute, second);
}

}  // namespace

TimeFault tryQsoTime(std::string_view text, std::size_t qsoDateAt, std::size_t timeOnAt,
                     double& time) {
    // An empty result says nothing about the reason. A missing field, a bad length and an odd
    // character all go on to the stamp below, which tells them apart.
    if (const auto plain = plainQsoTime(text, qsoDateAt, timeOnAt)) {
        time = *plain;
        return TimeFault::None;
    }
    // Kept for each thread so that its storage is reused from record to record. It must be cleared
    // first, since the last call left its text in it, possibly half built.
    thread_local std::string stamp;
    stamp.clear();
    if (const TimeFault fault = appendStamp(stamp, text, qsoDateAt, timeOnAt);
        fault != TimeFault::None) {
        return fault;
    }
    const auto value = tryParseDateTime(stamp);
    if (!value) {
        return TimeFault::DateTime;
    }
    time = *value;
    return TimeFault::None;
}

double qsoTime(std::string_view text, std::size_t qsoDateAt, std::size_t timeOnAt,
               std::string_view call) {
    double time = 0;
    if (const TimeFault fault = tryQsoTime(text, qsoDateAt, timeOnAt, time);
        fault != TimeFault::None) {
        throw Failure(timeFailure(text, qsoDateAt, timeOnAt, call, fault));
    }
    return time;
}

namespace {

std::string missingField(std::string_view field, std::string_view call) {
    return "A QSO with '" + std::string(call) + "' has no " + std::string(field) + " field";
}

}  // namespace

std::string timeFailure(std::string_view text, std::size_t qsoDateAt, std::size_t timeOnAt,
                        std::string_view call, TimeFault fault) {
    switch (fault) {
        case TimeFault::NoDate:
            return missingField("QSO_DATE", call);
        case TimeFault::Length:
            return lengthFailure(tagValue(text, timeOnAt, kTimeOnTag).text);
        case TimeFault::NoTime:
            return missingField("TIME_ON", call);
        case TimeFault::DateTime:
        case TimeFault::None:
            break;
    }
    // A DateTime fault means both fields could be cut, so the stamp builds in full again and its
    // result need not be checked. It is rebuilt to show the text that was refused.
    std::string stamp;
    appendStamp(stamp, text, qsoDateAt, timeOnAt);
    return notADateTime(stamp);
}

std::string_view faultField(TimeFault fault) {
    switch (fault) {
        case TimeFault::NoDate:
            return "QSO_DATE";
        case TimeFault::Length:
            return "TIME_ON length";
        case TimeFault::NoTime:
            return "TIME_ON";
        case TimeFault::DateTime:
        case TimeFault::None:
            break;
    }
    return "QSO_DATE and TIME_ON";
}

}  // namespace kmv
