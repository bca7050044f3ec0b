// How the field rules read the value after a tag, shared by the rules of
// fields.cpp and qso_time.cpp and by nothing else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kmv::tags {

inline bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

inline std::string_view sub(std::string_view text, std::size_t pos,
                            std::size_t count = std::string_view::npos) {
    return pos >= text.size() ? std::string_view{} : text.substr(pos, count);
}

// The message for a length text that does not convert.
std::string lengthFailure(std::string_view digits);

// How a tag not written in full is read: its length text and where its value
// starts, counted from the character after the colon.
enum class ShortForm {
    OneDigit,        // one digit; the value from the third character, the second unread
    OneOrTwoDigits,  // one digit when ">" follows it; otherwise two, the third unread
};

// A tag's value as read: the value (case as read), no tag, or a length text
// that does not convert.
struct TagValue {
    enum class Is : std::uint8_t { Found, Missing, BadLength };
    Is is = Is::Missing;
    std::string_view text;  // the value, or the length text when BadLength
};

// The value after a tag's colon (`rest`) other than the usual one-digit form
// (out of line).
TagValue uncommonValue(std::string_view rest, ShortForm form);

// The value after the tag at `at` (npos: the tag is missing). A tag written
// in full gives its whole length and its value starts after the ">"; any
// other text after the colon is read by `form`. The views are into `text`.
inline TagValue tagValue(std::string_view text, std::size_t at, std::string_view tag,
                         ShortForm form = ShortForm::OneDigit) {
    if (at == std::string_view::npos) {
        return {};
    }
    const std::string_view rest = text.substr(at + tag.size());
    // Most tags have one digit: read them without the general parse.
    if (rest.size() >= 2 && isDigit(rest[0]) && rest[1] == '>') {
        const auto length = static_cast<std::size_t>(rest[0] - '0');
        return {TagValue::Is::Found, rest.substr(2, length)};
    }
    return uncommonValue(rest, form);
}

}  // namespace kmv::tags
