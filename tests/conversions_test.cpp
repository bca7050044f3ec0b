/*
 * Pins down which texts convert to a 32-bit integer or to a date and time, and what value they
 * give. Tables run through the try forms, which return an empty optional for refused text; the
 * parse forms are checked for a failure message that quotes the text. The tests share no state and
 * can run in any order.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "adif/conversions.h"
#include "support/failure_check.h"

namespace kmv {
namespace {

struct IntCase {
    const char* text;
    // Empty when the text must be refused.
    std::optional<std::int32_t> value;
};

TEST(IntegerConversion, ReadsTheAcceptedFormsAndRefusesTheRest) {
    // Hexadecimal stops at the signed limit instead of wrapping: $7FFFFFFF is the largest value
    // and $80000000 is refused. A sign goes with decimal digits only, and spaces may lead but not
    // follow.
    const IntCase cases[] = {
        {"0", 0},
        {"7", 7},
        {"12", 12},
        {"007", 7},
        {"+5", 5},
        {"-5", -5},
        {"  42", 42},
        {"$1F", 31},
        {"x10", 16},
        {"X10", 16},
        {"0x10", 16},
        {"0XfF", 255},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"$7FFFFFFF", INT32_MAX},
        {"", std::nullopt},
        {" ", std::nullopt},
        {"-", std::nullopt},
        {"+", std::nullopt},
        {"$", std::nullopt},
        {"0x", std::nullopt},
        {"6:", std::nullopt},
        {"1 ", std::nullopt},
        {"\t1", std::nullopt},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"$80000000", std::nullopt},
        {"-$10", std::nullopt},
        {"+0x1", std::nullopt},
        {"1e3", std::nullopt},
        {"0x1G", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tryParseInt(c.text), c.value) << "text '" << c.text << "'";
    }
}

TEST(IntegerConversion, FailureNamesTheText) {
    EXPECT_FAILURE_MSG(parseInt("6:"), "'6:' is not a valid integer value");
}

TEST(DateTimeConversion, AcceptsRealDatesAndTimesOnly) {
    struct Case {
        const char* text;
        bool valid;
    };
    // The century years show the full leap rule: 2000 has a 29 February, 1900 has none.
    const Case cases[] = {
        {"2024-02-29 12:34:00", true},
        {"2000-02-29 00:00:00", true},
        {"2023-02-29 12:34:00", false},
        {"1900-02-29 12:34:00", false},
        {"2024-03-15 12:34:5", true},
        {"2024-03-15 24:00:00", false},
        {"2024-03-15 12:60:00", false},
        {"2024-03-15 12:34:60", false},
        {"2024-13-01 00:00:00", false},
        {"2024-00-01 00:00:00", false},
        {"2024-04-31 00:00:00", false},
        {"0000-01-01 00:00:00", false},
        {"9999-12-31 23:59:59", true},
        {"0001-01-01 00:00:00", true},
        {"2024--0-3- 12:34:00", false},
        {"2024-03-15 12:3:", false},
        {"2024-03-15 T>:12:34", false},
        {"2024-03-15 ::", false},
        {"2024-03-15  12:34:00", false},
        {"2024-03-15 12:34:00 ", false},
        {"2024-03-15 +1:34:00", false},
        {"--", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tryParseDateTime(c.text).has_value(), c.valid) << c.text;
    }
}

// Exact comparison works because halves and quarters of a day have exact binary forms. 1900-01-01
// 06:00 is two days and a quarter after the epoch, hence 2.25. For 1899-12-29 06:00 the day is -1
// and the quarter is subtracted, giving -1.25 and not -0.75.
TEST(DateTimeConversion, CountsDaysFromTheEpochWithTheTimeAsFraction) {
    EXPECT_EQ(*tryParseDateTime("1899-12-30 00:00:00"), 0.0);
    EXPECT_EQ(*tryParseDateTime("1899-12-30 12:00:00"), 0.5);
    EXPECT_EQ(*tryParseDateTime("1900-01-01 06:00:00"), 2.25);
    EXPECT_EQ(*tryParseDateTime("2024-03-15 00:00:00"), 45366.0);
    // Before the epoch the time of day counts towards zero.
    EXPECT_EQ(*tryParseDateTime("1899-12-29 06:00:00"), -1.25);
    EXPECT_FAILURE_MSG(parseDateTime("2023-02-29 12:34:00"),
                       "'2023-02-29 12:34:00' is not a valid date and time");
}

}  // namespace
}  // namespace kmv
