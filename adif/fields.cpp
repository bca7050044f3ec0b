#include "adif/fields.h"

#include <algorithm>
#include <cstring>

#include "adif/conversions.h"
#include "adif/scan.h"
#include "adif/tag_value.h"
#include "platform/failure.h"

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

namespace {

bool matchesRest(const char* at, std::string_view tag) {
    for (std::size_t k = 1; k < tag.size(); ++k) {
        if (upperChar(at[k]) != tag[k]) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::size_t findNoCase(std::string_view text, std::string_view tag, std::size_t from) {
    const std::size_t n = text.size();
    const std::size_t m = tag.size();
    if (m == 0 || from > n || n - from < m) {
        return m == 0 && from <= n ? from : std::string_view::npos;
    }
    const char* const base = text.data();
    const char* p = base + from;
    const char* const last = base + n - m;  // the last place the tag could start
#if defined(__SSE2__)
    if (m >= 2) {
        // Sixteen places at a time: the first byte exactly (a tag's "<"), the
        // second and the last with the letter-case bit ignored. Few places
        // pass; those are checked in full.
        const __m128i first = _mm_set1_epi8(tag[0]);
        const __m128i fold = _mm_set1_epi8(0x20);
        const __m128i second = _mm_set1_epi8(static_cast<char>(tag[1] | 0x20));
        const __m128i final = _mm_set1_epi8(static_cast<char>(tag[m - 1] | 0x20));
        for (; last - p >= 15; p += 16) {
            const auto* at = reinterpret_cast<const __m128i*>(p);
            const __m128i a = _mm_cmpeq_epi8(_mm_loadu_si128(at), first);
            const __m128i b = _mm_cmpeq_epi8(
                _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1)), fold),
                second);
            const __m128i c = _mm_cmpeq_epi8(
                _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + m - 1)), fold),
                final);
            auto hits =
                static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_and_si128(a, b), c)));
            while (hits != 0) {
                const char* candidate = p + __builtin_ctz(hits);
                if (matchesRest(candidate, tag)) {
                    return static_cast<std::size_t>(candidate - base);
                }
                hits &= hits - 1;
            }
        }
    }
#endif
    for (; p <= last; ++p) {
        if (*p == tag[0] && matchesRest(p, tag)) {
            return static_cast<std::size_t>(p - base);
        }
    }
    return std::string_view::npos;
}

namespace tags {

std::string lengthFailure(std::string_view digits) {
    return notAnInteger(upper(digits));
}

namespace {

std::string_view take(std::string_view rest, std::size_t start, std::int32_t length) {
    return length <= 0 ? std::string_view{} : sub(rest, start, static_cast<std::size_t>(length));
}

// A length text as a number. Letter case changes nothing the integer
// conversion accepts, so the text is read as it stands; only a message quotes
// it upper-cased, as the upper-cased record would show it.
std::optional<std::int32_t> lengthOf(std::string_view digits) {
    if (digits.size() == 1 && isDigit(digits[0])) {
        return digits[0] - '0';  // the usual case, without the general parse
    }
    return tryParseInt(digits);
}

// A tag written in full after its colon: DIGITS ">" or DIGITS ":" TYPE ">",
// TYPE being one or more bytes other than "<" and ">".
struct FullTag {
    std::string_view digits;
    std::size_t value = 0;  // where the value starts, after the ">"
};

std::optional<FullTag> fullTag(std::string_view rest) {
    const std::size_t n = rest.size();
    std::size_t i = 0;
    while (i < n && isDigit(rest[i])) {
        ++i;
    }
    if (i == 0 || i == n) {
        return std::nullopt;
    }
    if (rest[i] == '>') {
        return FullTag{rest.substr(0, i), i + 1};
    }
    if (rest[i] != ':') {
        return std::nullopt;
    }
    std::size_t close = i + 1;
    while (close < n && rest[close] != '<' && rest[close] != '>') {
        ++close;
    }
    if (close == i + 1 || close == n || rest[close] != '>') {
        return std::nullopt;
    }
    return FullTag{rest.substr(0, i), close + 1};
}

// The whole digit run as a length: past the 32-bit range the integer
// conversion refuses it.
std::optional<std::int32_t> fullLength(std::string_view digits) {
    if (digits.size() <= 9) {
        std::int32_t value = 0;
        for (const char c : digits) {
            value = value * 10 + (c - '0');
        }
        return value;
    }
    return tryParseInt(digits);
}

TagValue valueOf(std::string_view rest, std::size_t start, std::string_view digits,
                 std::optional<std::int32_t> length) {
    if (!length) {
        return {TagValue::Is::BadLength, digits};
    }
    return {TagValue::Is::Found, take(rest, start, *length)};
}

}  // namespace

// The value after a tag's colon (`rest`) other than the usual one-digit form.
// Kept out of line so that the usual form costs its callers a few instructions.
[[gnu::noinline]] TagValue uncommonValue(std::string_view rest, ShortForm form) {
    if (const auto full = fullTag(rest)) {
        return valueOf(rest, full->value, full->digits, fullLength(full->digits));
    }
    if (form == ShortForm::OneDigit || (rest.size() >= 2 && rest[1] == '>')) {
        const std::string_view digits = rest.substr(0, 1);
        return valueOf(rest, 2, digits, lengthOf(digits));
    }
    const std::string_view digits = rest.substr(0, 2);
    return valueOf(rest, 3, digits, lengthOf(digits));
}

}  // namespace tags

using tags::isDigit;
using tags::lengthFailure;
using tags::ShortForm;
using tags::TagValue;
using tags::tagValue;

bool tagAt(std::string_view text, std::size_t at, std::string_view tag) {
    if (at > text.size() || text.size() - at < tag.size()) {
        return false;
    }
    for (std::size_t k = 1; k < tag.size(); ++k) {
        if (upperChar(text[at + k]) != tag[k]) {
            return false;
        }
    }
    return true;
}

std::optional<std::string> callValue(std::string_view text) {
    const TagValue value =
        tagValue(text, findNoCase(text, kCallTag), kCallTag, ShortForm::OneOrTwoDigits);
    switch (value.is) {
        case TagValue::Is::Missing:
            return std::nullopt;
        case TagValue::Is::BadLength:
            throw Failure(lengthFailure(value.text));
        case TagValue::Is::Found:
            break;
    }
    return upper(value.text);
}

bool tryTextValue(std::string_view text, std::string_view tag, std::size_t at, std::string& out) {
    const TagValue value = tagValue(text, at, tag);
    if (value.is == TagValue::Is::BadLength) {
        return false;
    }
    out.assign(value.text);
    upperInPlace(out);
    return true;
}

std::string textValue(std::string_view text, std::string_view tag, std::size_t at) {
    std::string value;
    if (tryTextValue(text, tag, at, value)) {
        return value;
    }
    throw Failure(textFailure(text, tag, at));
}

std::string textFailure(std::string_view text, std::string_view tag, std::size_t at) {
    return lengthFailure(tagValue(text, at, tag).text);
}

std::string_view valueAsWritten(std::string_view text, std::string_view tag) {
    const TagValue value =
        tagValue(text, findNoCase(text, tag), tag,
                 tag == kCallTag ? ShortForm::OneOrTwoDigits : ShortForm::OneDigit);
    return value.is == TagValue::Is::Found ? value.text : std::string_view{};
}

std::size_t fieldReach(std::string_view text, std::size_t at, std::string_view tag) {
    const std::size_t n = text.size();
    const std::size_t r = at + tag.size();
    std::size_t reach = n;
    if (r + 1 < n && isDigit(text[r]) && text[r + 1] == '>') {
        reach = r + 2 + static_cast<std::size_t>(text[r] - '0');
    } else {
        // Any other form: the tag's own text ends at the first "<" or ">"
        // after the colon (a short form reads three characters), and its value
        // is no longer than its digits say, or than two digits can say.
        std::size_t close = r;
        while (close < n && text[close] != '<' && text[close] != '>') {
            ++close;
        }
        std::size_t length = 0;
        for (std::size_t i = r; i < n && isDigit(text[i]) && length < n; ++i) {
            length = length * 10 + static_cast<std::size_t>(text[i] - '0');
        }
        length = std::max<std::size_t>(length, 99);
        const std::size_t value = std::max(close + 1, r + 3);
        reach = length >= n ? n : value + length;
    }
    if (tag == kQsoDateTag) {
        // The date is the eight characters after the first ">" past the "<".
        const std::size_t close = text.find('>', at + 1);
        reach = std::max(reach, close == std::string_view::npos ? n : close + 9);
    }
    return std::min(reach, n);
}

std::string lengthField(std::string_view tag) {
    // "<NAME:" without its "<" and ":".
    return std::string(tag.substr(1, tag.size() - 2)) + " length";
}

std::string withFieldPlace(std::string_view message, std::string_view field, std::uint64_t qso,
                           std::optional<std::string_view> call) {
    std::string out(message);
    out += "\n(the ";
    out.append(field).append(" of QSO ").append(std::to_string(qso));
    if (call) {
        if (call->empty()) {
            out += ", empty call";
        } else {
            out.append(", call ").append(*call);
        }
    }
    out += ')';
    return out;
}

}  // namespace kmv
