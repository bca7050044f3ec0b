#include "adif/fields.h"

#include <cmath>
#include <cstring>

#include "adif/conversions.h"
#include "adif/failure.h"

namespace kmv {

char upperChar(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

void upperInPlace(std::string& text) {
    for (char& c : text) {
        c = upperChar(c);
    }
}

std::string upper(std::string_view text) {
    std::string out(text);
    upperInPlace(out);
    return out;
}

std::size_t findNoCase(std::string_view text, std::string_view tag, std::size_t from) {
    // Tags start with "<", so memchr does most of the walking.
    const char first = tag.front();
    const std::size_t n = text.size();
    const std::size_t m = tag.size();
    while (from + m <= n) {
        const void* hit = std::memchr(text.data() + from, first, n - from - m + 1);
        if (hit == nullptr) {
            return std::string_view::npos;
        }
        const std::size_t at =
            static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
        std::size_t k = 1;
        while (k < m && upperChar(text[at + k]) == tag[k]) {
            ++k;
        }
        if (k == m) {
            return at;
        }
        from = at + 1;
    }
    return std::string_view::npos;
}

namespace {

std::string_view sub(std::string_view text, std::size_t pos,
                     std::size_t count = std::string_view::npos) {
    return pos >= text.size() ? std::string_view{} : text.substr(pos, count);
}

std::optional<std::string_view> restAfter(std::string_view text, std::string_view tag) {
    const std::size_t at = findNoCase(text, tag);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    return text.substr(at + tag.size());
}

std::string_view take(std::string_view rest, std::size_t start, std::int32_t length) {
    return length <= 0 ? std::string_view{} : sub(rest, start, static_cast<std::size_t>(length));
}

// The length text of a tag, converted as the upper-cased record would show it.
std::int32_t lengthOf(std::string_view digits) {
    return parseInt(upper(digits));
}

// A one-digit length, the value from the third character after the colon;
// nullopt when the tag is missing. The view is into `text`, case as read.
std::optional<std::string_view> oneDigitValue(std::string_view text, std::string_view tag) {
    const auto rest = restAfter(text, tag);
    if (!rest) {
        return std::nullopt;
    }
    return take(*rest, 2, lengthOf(rest->substr(0, 1)));
}

}  // namespace

std::optional<std::string> callValue(std::string_view text) {
    const auto rest = restAfter(text, "<CALL:");
    if (!rest) {
        return std::nullopt;
    }
    if (rest->size() >= 2 && (*rest)[1] == '>') {
        return upper(take(*rest, 2, lengthOf(rest->substr(0, 1))));
    }
    // Two length digits; the character after them is skipped unread.
    return upper(take(*rest, 3, lengthOf(rest->substr(0, 2))));
}

std::string bandValue(std::string_view text) {
    return upper(oneDigitValue(text, "<BAND:").value_or(std::string_view{}));
}

std::string modeValue(std::string_view text) {
    return upper(oneDigitValue(text, "<MODE:").value_or(std::string_view{}));
}

std::optional<Span> timeOnSpan(std::string_view text) {
    const auto value = oneDigitValue(text, "<TIME_ON:");
    if (!value) {
        return std::nullopt;
    }
    if (value->empty()) {
        return Span{};
    }
    return Span{static_cast<std::size_t>(value->data() - text.data()), value->size()};
}

namespace {

[[noreturn]] void missingField(std::string_view field, std::string_view call) {
    throw Failure("A QSO with '" + std::string(call) + "' has no " + std::string(field) + " field");
}

}  // namespace

std::string dateText(std::string_view text, std::string_view call) {
    const std::size_t at = findNoCase(text, "<QSO_DATE:");
    if (at == std::string_view::npos) {
        missingField("QSO_DATE", call);
    }
    // The tag's length and type are not read: the date is the eight characters
    // after the ">" that closes the tag.
    std::string_view rest = text.substr(at + 1);
    const std::size_t close = rest.find('>');
    rest = close == std::string_view::npos ? std::string_view{} : rest.substr(close + 1);
    std::string out;
    out.reserve(10);
    out.append(sub(rest, 0, 4))
        .append("-")
        .append(sub(rest, 4, 2))
        .append("-")
        .append(sub(rest, 6, 2));
    upperInPlace(out);
    return out;
}

std::string timeText(std::string_view text, std::string_view call) {
    const auto value = oneDigitValue(text, "<TIME_ON:");
    if (!value) {
        missingField("TIME_ON", call);
    }
    std::string digits(*value);
    if (digits.size() == 4) {
        digits += "00";
    }
    std::string out;
    out.reserve(8);
    const std::string_view v = digits;
    out.append(sub(v, 0, 2)).append(":").append(sub(v, 2, 2)).append(":").append(sub(v, 4, 2));
    upperInPlace(out);
    return out;
}

double qsoTime(std::string_view text, std::string_view call) {
    std::string stamp = dateText(text, call);
    stamp += ' ';
    stamp += timeText(text, call);
    return parseDateTime(stamp);
}

std::int32_t windowUnits(std::string_view secondsText) {
    return tryParseInt(secondsText).value_or(0);
}

bool withinWindow(double reference, double candidate, std::int32_t units, bool noLimit) {
    // One unit is 0.000694/60 day, held with a 64-bit mantissa.
    static constexpr long double kUnit = 347.0L / 30000000.0L;
    const long double gap =
        std::fabs(static_cast<long double>(candidate) - static_cast<long double>(reference));
    return gap < static_cast<long double>(units) * kUnit || noLimit;
}

}  // namespace kmv
