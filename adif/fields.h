// The field rules: each finds the first occurrence of its tag in a record text
// (in any letter case) and reads characters at fixed places from there, guided
// by the length written in the tag. Values come out upper-cased (ASCII only),
// exactly as if the rule had read an upper-cased copy of the record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "adif/qso_time.h"  // the QSO time, read with the other fields
#include "adif/scan.h"

namespace kmv {

// ASCII-only upper-casing, the only case change the system makes.
void upperInPlace(std::string& text);
std::string upper(std::string_view text);
char upperChar(char c);

// Position of `tag` in `text`, ignoring ASCII letter case, or npos.
std::size_t findNoCase(std::string_view text, std::string_view tag, std::size_t from = 0);

// Whether the tag `tag` (upper case, "<" first) starts at `at` in `text`,
// ignoring ASCII letter case after the "<".
bool tagAt(std::string_view text, std::size_t at, std::string_view tag);

// The tags of the fields the rules below read.
inline constexpr std::string_view kCallTag = "<CALL:";
inline constexpr std::string_view kTimeOnTag = "<TIME_ON:";
inline constexpr std::string_view kQsoDateTag = "<QSO_DATE:";

// Where the first of each of `tags` stands in `text` (npos for a tag the text
// lacks), found in one pass over the text.
template <std::size_t N>
[[gnu::always_inline]] inline std::array<std::size_t, N> locateTags(
    std::string_view text, const std::array<std::string_view, N>& tags) {
    std::array<std::size_t, N> at;
    at.fill(std::string_view::npos);
    std::size_t missing = N;
    const std::size_t n = text.size();
    scan::forEachByte(text.data(), text.data() + n, '<', [&](std::size_t p) {
        if (p + 1 >= n) {
            return false;
        }
        const char first = upperChar(text[p + 1]);
        for (std::size_t k = 0; k < N; ++k) {
            if (at[k] == std::string_view::npos && tags[k][1] == first && tagAt(text, p, tags[k])) {
                at[k] = p;
                --missing;
            }
        }
        return missing > 0;
    });
    return at;
}

// The rules below read a field at the place of its first tag (`at`, npos when
// the record has none). CALL, TIME_ON and the text fields read a tag written
// in full, <NAME:DIGITS> or <NAME:DIGITS:TYPE>, by its whole length (any
// number of digits), the value right after the ">". Any other text after the
// colon is read by a short length: one digit, or for CALL two digits when no
// ">" follows the first, the value then starting at the third or fourth
// character after the colon whatever stands before it. A length that does not
// convert is a failure whose message quotes the length text.
//
// A failure's message is built apart from the read that finds it: a log with
// a bad field in every QSO must cost no more than a sound one, and a run
// raises one failure at most.

// The call; nullopt when the text holds no "<CALL:". A length that does not
// convert throws Failure.
std::optional<std::string> callValue(std::string_view text);

// A text field such as BAND or MODE, whose tag is `tag`; a record without the
// tag has the empty value. False when the tag's length does not convert.
// The value goes to `out`, whose room serves record after record.
bool tryTextValue(std::string_view text, std::string_view tag, std::size_t at, std::string& out);

// As tryTextValue; throws Failure with textFailure's message.
std::string textValue(std::string_view text, std::string_view tag, std::size_t at);

// The message for a text field that tryTextValue refuses.
std::string textFailure(std::string_view text, std::string_view tag, std::size_t at);

// The value of the first `tag` (upper case, "<" first) as the log writes it,
// letter case kept, read by the tag's length as the rules above read it
// (CALL's short form included); empty when the tag is missing or its length
// does not convert. For showing a record to the user, never for comparing.
std::string_view valueAsWritten(std::string_view text, std::string_view tag);

// Where the bytes that the rules above and the QSO time's read for the tag
// `tag` at `at` end, at the latest (never past the text's end): a copy of a
// record that keeps, for each tag a rule reads, the text from its first place
// to its reach, reads as the whole record does.
std::size_t fieldReach(std::string_view text, std::size_t at, std::string_view tag);

// "NAME length" for a tag "<NAME:".
std::string lengthField(std::string_view tag);

// A failure's message with a second line that says where the field that does
// not convert stands: "(the BAND length of QSO 1204, call W1AW)". `qso`
// counts the log's QSOs from 1, the first after the header; `call` is nullopt
// when the call itself is at fault.
std::string withFieldPlace(std::string_view message, std::string_view field, std::uint64_t qso,
                           std::optional<std::string_view> call);

}  // namespace kmv
