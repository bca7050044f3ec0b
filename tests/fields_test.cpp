/*
 * Checks how values are cut out of the text of ADIF records, from the length written in a tag to
 * the finished date and time. The value tables pair a text with the value or failure message it
 * must give, and run each row a second time in lower case. Two further tests feed pseudo-random
 * texts to findNoCase and qsoTime and compare the results with a simpler route to the same answer.
 * The random check of qsoTime takes its expected values from qsoStamp, whose cuts the table in the
 * first QsoTime test fixes as literal strings, so a failure there is best looked at first.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "adif/conversions.h"
#include "adif/fields.h"
#include "platform/failure.h"
#include "support/failure_check.h"
#include "support/field_rules.h"

namespace kmv {
namespace {

// Moves just the ASCII letters A to Z, by adding 32, so digits, brackets and other bytes keep
// their value and the result has the same length. Offsets into a text therefore hold for its
// lower-case form too.
std::string lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c + 32);
        }
    }
    return text;
}

// A missing tag and an empty value are different results: no CALL tag gives nullopt, while a tag
// of length 0 gives an empty string. A length that is no integer, or is above 2147483647, is a
// failure, but a length running past the end of the text just yields what is there.
TEST(CallValue, WholeLengthOfATagWrittenInFullElseOneOrTwoDigits) {
    struct Case {
        const char* text;  // upper-cased record text
        // Also nullopt in the failing rows, where no value comes back and this field is not
        // compared.
        std::optional<std::string> call;
        const char* failure;
    };
    // Two rows show where the full form ends. In "<CALL:3::>ABCD" the type is ":", so the tag
    // counts as full and gives "ABC"; in "<CALL:6:>DL1ABC" the type is empty, so two characters,
    // "6:", are read as the length and fail. For "<CALL: 4>ABCD" the two characters are " 4", read
    // as 4, and the fourth character after the colon is the "A". The NOTES row shows that a tag
    // inside another field's value is found like any other.
    const Case cases[] = {
        // Written in full: <CALL:DIGITS> or <CALL:DIGITS:TYPE>, the whole length.
        {"<CALL:4>ABCD", "ABCD", ""},
        {"<CALL:12>ABCDEFGHIJKL<EOR>", "ABCDEFGHIJKL", ""},
        {"<CALL:5:S>W1AWX", "W1AWX", ""},
        {"<CALL:6:S>DL1ABC<BAND:3>20M", "DL1ABC", ""},
        {"<CALL:010>VP2V/K1ABC", "VP2V/K1ABC", ""},
        {"<CALL:0000000000005>W1AWX", "W1AWX", ""},
        {"<CALL:123>ABC", "ABC", ""},
        {"<CALL:2147483647>AB", "AB", ""},
        {"<CALL:5:S:X>W1AWX", "W1AWX", ""},
        {"<CALL:3::>ABCD", "ABC", ""},
        {"<CALL:3>ABCDE", "ABC", ""},
        {"<CALL:0><BAND:3>20M", "", ""},
        {"<CALL:0:S>AB", "", ""},
        {"<CALL:8>AB", "AB", ""},
        {"<CALL:8:S>AB", "AB", ""},
        {"<NOTES:20>SEE <CALL:2>XY <CALL:4>ABCD", "XY", ""},
        {"<BAND:3>20M", std::nullopt, ""},
        {"<CALL:2147483648>AB", std::nullopt, "'2147483648' is not a valid integer value"},
        {"<CALL:00000000000000000000099999999999:S>AB", std::nullopt,
         "'00000000000000000000099999999999' is not a valid integer value"},
        // Anything else after the colon: one digit when ">" follows it,
        // otherwise two, the value from the fourth character.
        {"<CALL:X>AB", std::nullopt, "'X' is not a valid integer value"},
        {"<CALL:6:>DL1ABC", std::nullopt, "'6:' is not a valid integer value"},
        {"<CALL:5:S", std::nullopt, "'5:' is not a valid integer value"},
        {"<CALL:5:S<BAND:3>20M", std::nullopt, "'5:' is not a valid integer value"},
        {"<CALL:12", "", ""},
        {"<CALL:", std::nullopt, "'' is not a valid integer value"},
        {"<CALL:5", "", ""},
        {"<CALL: 4>ABCD", "ABCD", ""},
        {"<CALL:+>AB", std::nullopt, "'+' is not a valid integer value"},
        {"<CALL:-1>AB", "", ""},
        {"<CALL:4 >ABCD", std::nullopt, "'4 ' is not a valid integer value"},
    };
    for (const auto& c : cases) {
        // The log's letter case makes no difference: values come out upper-cased.
        for (const std::string& text : {std::string(c.text), lower(c.text)}) {
            std::optional<std::string> got;
            const std::string failure = test::failureMessage([&] { got = callValue(text); });
            // The expected message is the same for the lower-case text, so the part it quotes must
            // be upper-cased too: "<call:x>ab" still reports 'X'.
            EXPECT_EQ(failure, c.failure) << text;
            if (failure.empty()) {
                EXPECT_EQ(got, c.call) << text;
            }
        }
    }
}

// BAND, MODE and TIME_ON share one rule: a tag written in full by its whole
// length, anything else by one length digit and the value from the third
// character after the colon.
TEST(FieldValues, WholeLengthOfATagWrittenInFullElseOneDigit) {
    struct Case {
        const char* text;  // "F" stands for the tag's name
        const char* value;
        const char* failure;
    };
    // The short form counts from the colon without regard to ">". In "<F:3:>20M" the characters
    // after the colon are "3", ":", ">", so the value starts at the third and its three characters
    // are ">20". In "<F:3X20M" the same count lands on "20M".
    const Case cases[] = {
        {"<F:3>20M<X:3>SSB", "20M", ""},
        {"<F:4>20M <X:3>SSB", "20M ", ""},
        {"<F:3:E>20M", "20M", ""},
        {"<F:4:E>23CM", "23CM", ""},
        {"<F:2:E>2M", "2M", ""},
        {"<F:12>CONTESTIA-4X<EOR>", "CONTESTIA-4X", ""},
        {"<F:13:E>OLIVIA 16/500", "OLIVIA 16/500", ""},
        {"<F:03>20M", "20M", ""},
        {"<F:6:T>123456", "123456", ""},
        {"<F:2:E:X>CW", "CW", ""},
        {"<F:9:E>20M", "20M", ""},
        {"<F:0>", "", ""},
        {"<F:0:E>20M", "", ""},
        {"<F:2147483647:E>20M", "20M", ""},
        {"<F:2147483648>20M", "", "'2147483648' is not a valid integer value"},
        {"<F:12345678901:E>20M", "", "'12345678901' is not a valid integer value"},
        // Not written in full: read as one digit, whatever follows it.
        {"<F:3:>20M", ">20", ""},
        {"<F:3:E", "E", ""},
        {"<F:3:<X:2>CW", "<X:", ""},
        {"<F:3X20M", "20M", ""},
        {"<F:X>20M", "", "'X' is not a valid integer value"},
        {"<F:", "", "'' is not a valid integer value"},
        {"<F:+3>20M", "", "'+' is not a valid integer value"},
    };
    // Puts the real tag name in place of the F, so one table serves three tags: with BAND,
    // "<F:3>20M<X:3>SSB" becomes "<BAND:3>20M<X:3>SSB". The names put in contain no "<F:", so the
    // search moves on and ends.
    auto named = [](std::string text, const std::string& name) {
        for (std::size_t at = text.find("<F:"); at != std::string::npos;
             at = text.find("<F:", at + 1)) {
            text.replace(at + 1, 1, name);
        }
        return text;
    };
    // Turns a span into text so that TIME_ON can share the table with the rules that return
    // strings. A missing span becomes "(none)", which keeps it apart from a span of length 0,
    // whose text is empty.
    auto timeOn = [](const std::string& text, const std::optional<Span>& span) {
        return span ? upper(std::string_view(text).substr(span->offset, span->length))
                    : std::string("(none)");
    };
    // Each rule at the place its own search found and at the place the
    // one-pass search found.
    constexpr std::array<std::string_view, 3> kTags{"<BAND:", "<MODE:", "<TIME_ON:"};
    // The result of locateTags follows the order of kTags, so k must be the index of the same tag
    // there: 0 for BAND, 1 for MODE, 2 for TIME_ON.
    auto located = [&](const std::string& t, std::size_t k) { return locateTags(t, kTags)[k]; };
    using Rule = std::function<std::string(const std::string&)>;
    // Some of these functions hold references to the local lambdas and kTags, so they must not
    // outlive this test.
    const std::pair<const char*, Rule> rules[] = {
        {"BAND", [](const std::string& t) { return test::bandValue(t); }},
        {"BAND", [&](const std::string& t) { return textValue(t, kTags[0], located(t, 0)); }},
        {"MODE", [](const std::string& t) { return test::modeValue(t); }},
        {"MODE", [&](const std::string& t) { return textValue(t, kTags[1], located(t, 1)); }},
        {"TIME_ON", [&](const std::string& t) { return timeOn(t, test::timeOnSpan(t)); }},
        {"TIME_ON", [&](const std::string& t) { return timeOn(t, timeOnSpan(t, located(t, 2))); }},
    };
    for (const auto& c : cases) {
        for (const auto& [name, rule] : rules) {
            const std::string text = named(c.text, name);
            for (const std::string& t : {text, lower(text)}) {
                // Fresh for each text: when the rule throws, nothing is assigned and it stays
                // empty, which is the value the failing rows list.
                std::string got;
                EXPECT_EQ(test::failureMessage([&] { got = rule(t); }), c.failure) << t;
                EXPECT_EQ(got, c.value) << t;
            }
        }
    }
}

// The lookalikes stand before the real tags, so a loose match would return USB or 40M. The "<"
// keeps MODE from matching inside SUBMODE, and the ":" keeps BAND from matching BAND_RX.
TEST(FieldValues, OtherTagsAndMissingTags) {
    const std::string text = "<SUBMODE:3>USB <MODE:3>SSB <BAND_RX:3>40M <BAND:3>20M";
    for (const std::string& t : {text, lower(text)}) {
        EXPECT_EQ(test::bandValue(t), "20M") << t;
        EXPECT_EQ(test::modeValue(t), "SSB") << t;
    }
    EXPECT_EQ(test::bandValue("no tags at all"), "");
    EXPECT_EQ(test::modeValue("no tags at all"), "");
    EXPECT_FALSE(test::timeOnSpan("no tags at all"));
}

TEST(QsoTime, DateAndTimeTextsAsCutFromTheRecord) {
    struct Case {
        const char* text;
        const char* stamp;  // date text, blank, time text
    };
    // The date is cut into four, two and two characters whatever they are: "2024-03-15" gives
    // "2024", "-0" and "3-", hence "2024--0-3-". A time of exactly four characters gets ":00" for
    // its seconds; other lengths are cut two by two, so "12345" ends in ":5" and twelve digits
    // lose their last six.
    const Case cases[] = {
        {"<QSO_DATE:8>20240229<TIME_ON:4>1234", "2024-02-29 12:34:00"},
        {"<QSO_DATE:8:D>20240229<TIME_ON:6>123456", "2024-02-29 12:34:56"},
        {"<QSO_DATE:8>20240229<TIME_ON:5>12345", "2024-02-29 12:34:5"},
        {"<QSO_DATE:8>20240229<TIME_ON:3>123", "2024-02-29 12:3:"},
        {"<QSO_DATE:8>20240229<TIME_ON:6:T>123456", "2024-02-29 12:34:56"},
        {"<QSO_DATE:8:D>20240229<TIME_ON:4:T>1234", "2024-02-29 12:34:00"},
        {"<QSO_DATE:8>20240229<TIME_ON:04>1234", "2024-02-29 12:34:00"},
        {"<QSO_DATE:8>20240229<TIME_ON:12>123456789012", "2024-02-29 12:34:56"},
        {"<QSO_DATE:8>20240229<TIME_ON:2147483647>1234", "2024-02-29 12:34:00"},
        {"<QSO_DATE:8>20240229<TIME_ON:6:T>123", "2024-02-29 12:3:"},
        {"<QSO_DATE:8>20240229<TIME_ON:6:>123456", "2024-02-29 >1:23:45"},
        {"<QSO_DATE:10>2024-03-15<TIME_ON:4>1234", "2024--0-3- 12:34:00"},
        {"<QSO_DATE_OFF:8>20240101<QSO_DATE:8>20240229<TIME_ON:4>1234", "2024-02-29 12:34:00"},
        {"<QSO_DATE:8>2024<TIME_ON:4>1234", "2024-<T-IM 12:34:00"},
    };
    for (const auto& c : cases) {
        for (const std::string& text : {std::string(c.text), lower(c.text)}) {
            // The stamp is not checked for being a real date and time, which is why broken ones
            // can be listed here; qsoTime below refuses them.
            EXPECT_EQ(test::qsoStamp(text, "X"), c.stamp) << text;
        }
    }
    EXPECT_EQ(test::qsoTime("<QSO_DATE:8>20240229<TIME_ON:4>1200", "X"),
              *tryParseDateTime("2024-02-29 12:00:00"));
    // 2023 is no leap year. The message quotes the assembled stamp, not the field texts.
    EXPECT_EQ(
        test::failureMessage([] { test::qsoTime("<QSO_DATE:8>20230229<TIME_ON:4>1234", "X"); }),
        "'2023-02-29 12:34:00' is not a valid date and time");
    EXPECT_EQ(
        test::failureMessage([] { test::qsoTime("<QSO_DATE:8>20240229<TIME_ON:4>2400", "X"); }),
        "'2024-02-29 24:00:00' is not a valid date and time");
    EXPECT_EQ(test::qsoTime("<QSO_DATE:8:D>20240229<TIME_ON:6:T>123456", "X"),
              *tryParseDateTime("2024-02-29 12:34:56"));
    EXPECT_EQ(
        test::failureMessage([] { test::qsoTime("<QSO_DATE:8>20240229<TIME_ON:6:>123456", "X"); }),
        "'2024-02-29 >1:23:45' is not a valid date and time");
    // The length is refused before there is a stamp, so the message quotes the length alone.
    EXPECT_EQ(test::failureMessage(
                  [] { test::qsoTime("<QSO_DATE:8>20240229<TIME_ON:99999999999:T>1234", "X"); }),
              "'99999999999' is not a valid integer value");
    // The date comes first, so a missing date is met before a bad time.
    EXPECT_EQ(test::failureMessage([] { test::qsoTime("<TIME_ON:X>1234", "DL1A"); }),
              "A QSO with 'DL1A' has no QSO_DATE field");
    EXPECT_EQ(test::failureMessage([] { test::qsoTime("<QSO_DATE:8>20240229", "DL1A"); }),
              "A QSO with 'DL1A' has no TIME_ON field");
    EXPECT_EQ(
        test::failureMessage([] { test::qsoTime("<QSO_DATE:8>20240229<TIME_ON:X>1234", "DL1A"); }),
        "'X' is not a valid integer value");
}

TEST(FindNoCase, AgreesWithAPlainSearchOnRandomTexts) {
    // Texts from a few letters that make many near misses, at every length
    // and start across the sixteen-byte steps of the search.
    auto plain = [](std::string_view text, std::string_view tag, std::size_t from) {
        // The sum on the left avoids a subtraction that would wrap round when the text is shorter
        // than the tag, and it ends the loop at once when the start lies past the end.
        for (std::size_t at = from; at + tag.size() <= text.size(); ++at) {
            std::size_t k = 0;
            while (k < tag.size() &&
                   (k == 0 ? text[at] == tag[0] : upperChar(text[at + k]) == tag[k])) {
                ++k;
            }
            if (k == tag.size()) {
                return at;
            }
        }
        return std::string_view::npos;
    };
    std::uint32_t seed = 12345;
    // The unsigned arithmetic wraps at 32 bits by definition. The low bits of such a generator
    // repeat after short cycles, so the lowest eight are dropped.
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    // Tag length sets how often a full match turns up. For "<E" the alphabet has eight characters,
    // two of them "<" and two an E in either case, so about one place in sixteen matches; the
    // longer tags mostly give partial matches.
    for (const std::string_view tag : {"<EOR>", "<CALL:", "<E", "<TIME_ON:"}) {
        // The tag's own bytes in both cases, and bytes that differ from them
        // only in the letter-case bit.
        const std::string alphabet = std::string(tag) + lower(std::string(tag)) + "\x1a\x1e\x7f_";
        // The odd bytes catch a search that compares by setting bit 0x20 alone: 0x1a would pass
        // for ":" (0x3a), 0x1e for ">" (0x3e) and 0x7f for "_" (0x5f).
        for (int round = 0; round < 3000; ++round) {
            // Lengths run from 0 to 69, so texts include empty ones, ones shorter than a step and
            // ones with four full steps and a remainder.
            std::string text(next() % 70, ' ');
            for (char& c : text) {
                c = alphabet[next() % alphabet.size()];
            }
            // Ranges up to one past the end of the text, where the answer must be npos. The added
            // 2 also keeps the divisor above zero for an empty text.
            const std::size_t from = next() % (text.size() + 2);
            ASSERT_EQ(findNoCase(text, tag, from), plain(text, tag, from))
                << tag << " in '" << text << "' from " << from;
        }
    }
}

TEST(QsoTime, DigitsOnlyFieldsGiveWhatTheirTextGives) {
    // Plain digit fields are read without building the stamp text: the value,
    // or the failure, must be the stamp's. Parts near and past their limits.
    std::uint32_t seed = 99;
    // Gives a number from 0 to n - 1, so pick(14) for a month yields 0 to 13 and covers an invalid
    // value on each side.
    auto pick = [&](int n) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(n));
    };
    // 2000 and 2024 are leap years, 1900 and 2100 are not, which tests 29 February by the century
    // rule. The pick(9) below must match the number of entries.
    const int years[] = {0, 1, 1899, 1900, 2000, 2023, 2024, 2100, 9999};
    for (int round = 0; round < 20000; ++round) {
        char date[16];
        char time[16];
        std::snprintf(date, sizeof date, "%04d%02d%02d", years[pick(9)], pick(14), pick(33));
        const bool four = pick(2) == 0;
        if (four) {
            std::snprintf(time, sizeof time, "%02d%02d", pick(26), pick(62));
        } else {
            std::snprintf(time, sizeof time, "%02d%02d%02d", pick(26), pick(62), pick(62));
        }
        // The time's tag with or without a leading zero and a type.
        const char* const forms[] = {">", ":T>"};
        // The length digit must agree with the digits in the time, or the fields would be cut
        // differently. A six-digit example is "<qso_date:8>20240229<TIME_ON:06:T>123456<EOR>"; the
        // two tags differ in letter case on purpose of the search ignoring it.
        const std::string text = std::string("<qso_date:8>") + date +
                                 "<TIME_ON:" + (pick(4) == 0 ? "0" : "") + (four ? "4" : "6") +
                                 forms[pick(2)] + time + "<EOR>";
        const std::string stamp = test::qsoStamp(text, "X");
        const auto expected = tryParseDateTime(stamp);
        if (expected) {
            ASSERT_EQ(test::qsoTime(text, "X"), *expected) << text;
        } else {
            // An impossible date must fail with the very stamp text in the message, even though
            // the digits can be read without it.
            ASSERT_EQ(test::failureMessage([&] { test::qsoTime(text, "X"); }),
                      "'" + stamp + "' is not a valid date and time")
                << text;
        }
    }
}

TEST(LocateTags, FirstOfEachTagInOnePass) {
    constexpr auto npos = std::string_view::npos;
    struct Case {
        const char* text;
        std::size_t band, mode, timeOn, qsoDate;
    };
    // Offsets count from the start of the text: "<BAND:3>20M" takes 11 characters, "<MODE:2>CW" 10
    // and "<TIME_ON:4>1200" 15, hence 0, 11, 21 and 36. In the second row the lone "<b" breaks off
    // at the next "<", which must itself be tried as a start to find the tag at 47; the later
    // "<Band:" does not replace it. The last rows end inside a possible tag.
    const Case cases[] = {
        {"<BAND:3>20M<MODE:2>CW<TIME_ON:4>1200<QSO_DATE:8>20240315", 0, 11, 21, 36},
        {"<band_rx:3>40m<submode:3>usb<qso_date_off:8>x<b<band:1>x<Band:1>y", 47, npos, npos, npos},
        {"<MODE:1>A<MODE:1>B<", npos, 0, npos, npos},
        {"", npos, npos, npos, npos},
        {"<", npos, npos, npos, npos},
        {"<TIME_ON", npos, npos, npos, npos},
    };
    for (const auto& c : cases) {
        const auto at = locateTags(
            c.text, std::array<std::string_view, 4>{"<BAND:", "<MODE:", "<TIME_ON:", "<QSO_DATE:"});
        // The expected array must list its offsets in the order of the tags passed above. Its
        // outer parentheses keep the macro from splitting it at the commas.
        EXPECT_EQ(at, (std::array{c.band, c.mode, c.timeOn, c.qsoDate})) << c.text;
    }
}

}  // namespace
}  // namespace kmv
