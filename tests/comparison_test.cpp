#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "adif/conversions.h"
#include "search/comparison.h"

namespace kmv {
namespace {

std::string stampAfter(int day, int seconds) {
    day += seconds / 86400;
    seconds %= 86400;
    char buf[32];
    std::snprintf(buf, sizeof buf, "2024-03-%02d %02d:%02d:%02d", day, seconds / 3600,
                  seconds / 60 % 60, seconds % 60);
    return buf;
}

// The window's unit is 0.99936 s, computed with a 64-bit mantissa: these are
// the whole-second gaps at the edge of the window, on either side.
TEST(TimeWindow, EdgesOfTheWindowForWholeSecondGaps) {
    struct Case {
        std::int32_t units;
        int largestPassing;  // -1: none
        int smallestFailing;
    };
    const Case cases[] = {
        {0, -1, 0},         {1, 0, 1},          {60, 59, 60},          {1562, 1561, 1562},
        {1563, 1561, 1562}, {3600, 3597, 3598}, {90000, 89942, 89943},
    };
    for (const int start : {0, 45000}) {  // midnight and half a day in
        const double ref = *tryParseDateTime(stampAfter(10, start));
        for (const auto& c : cases) {
            const auto at = [&](int gap) { return *tryParseDateTime(stampAfter(10, start + gap)); };
            if (c.largestPassing >= 0) {
                EXPECT_TRUE(withinWindow(ref, at(c.largestPassing), c.units, false)) << c.units;
                EXPECT_TRUE(withinWindow(at(c.largestPassing), ref, c.units, false)) << c.units;
            }
            EXPECT_FALSE(withinWindow(ref, at(c.smallestFailing), c.units, false)) << c.units;
            // An earlier candidate is held to the same window.
            EXPECT_FALSE(withinWindow(at(c.smallestFailing), ref, c.units, false)) << c.units;
            EXPECT_TRUE(withinWindow(ref, at(c.smallestFailing), c.units, true)) << c.units;
        }
    }
    const double day = *tryParseDateTime("2024-03-15 12:00:00");
    EXPECT_FALSE(withinWindow(day, day - 2.0, 90000, false));
    EXPECT_TRUE(withinWindow(day, day - 2.0, 0, true));
}

TEST(TimeWindow, SecondsFieldTextThatIsNoNumberReadsAsZero) {
    EXPECT_EQ(windowUnits("60"), 60);
    EXPECT_EQ(windowUnits("-"), 0);
    EXPECT_EQ(windowUnits("abc"), 0);
    EXPECT_EQ(windowUnits(""), 0);
    EXPECT_EQ(windowUnits("100000"), 100000);
}

// Ids agree exactly when the texts of the fields so far agree (letter case
// aside); a field that does not convert is kept with its failure.
TEST(FieldReader, IdsAgreeExactlyWhenTheFieldsDo) {
    const std::string stamp = "<QSO_DATE:8>20240315<TIME_ON:4>1200";
    const std::string longBand(20, 'B');
    const std::vector<std::string> texts = {
        stamp + "<BAND:3>20M<MODE:2>CW",                              // 0
        stamp + "<band:3>20m<mode:2>cw",                              // 1: as 0
        stamp + "<BAND:3>20M<MODE:3>SSB",                             // 2: band as 0
        stamp + "<BAND:3>40M<MODE:2>CW",                              // 3: mode as 0
        stamp + "<BAND:3>20M",                                        // 4: empty mode
        stamp + "<BAND:20>" + longBand + "<MODE:2>CW",                // 5
        stamp + "<BAND:20>" + longBand + "<MODE:2>CW",                // 6: as 5
        stamp + "<BAND:21>" + longBand + "C<MODE:2>CW",               // 7
        stamp + "<BAND:X>20M<MODE:2>CW",                              // 8: bad band
        stamp + "<BAND:3>20M<MODE:X>CW",                              // 9: bad mode
        "<QSO_DATE:8>20240315<BAND:3>20M<MODE:2>CW",                  // 10: no time
        stamp + "<BAND:15>123456789012345<MODE:16>1234567890123456",  // 11
        stamp + "<BAND:15>123456789012345<MODE:16>1234567890123456",  // 12: as 11
    };
    std::vector<std::string_view> records(texts.begin(), texts.end());
    std::vector<RecordFields> fields(records.size());
    BadRecords bad;
    FieldReader reader;
    reader.read(records, fields, bad);
    auto same = [&](std::size_t a, std::size_t b, std::size_t count) {
        return agreeing(fields[a], count) == agreeing(fields[b], count);
    };
    EXPECT_TRUE(same(0, 1, 2));
    EXPECT_TRUE(same(0, 2, 1));
    EXPECT_FALSE(same(0, 2, 2));
    EXPECT_FALSE(same(0, 3, 1));
    EXPECT_FALSE(same(3, 0, 2));
    EXPECT_FALSE(same(0, 4, 2));
    EXPECT_TRUE(same(5, 6, 2));
    EXPECT_FALSE(same(5, 7, 1));
    EXPECT_FALSE(same(5, 0, 1));
    EXPECT_TRUE(same(11, 12, 2));
    EXPECT_EQ(fields[0].time, *tryParseDateTime("2024-03-15 12:00:00"));
    EXPECT_EQ(texts[0].substr(fields[0].timeOn.offset, fields[0].timeOn.length), "1200");

    ASSERT_EQ(bad.size(), 3u);
    EXPECT_EQ(bad[0].record, 8u);
    EXPECT_EQ(bad[0].firstBadField(), 0u);
    EXPECT_EQ(bad[1].record, 9u);
    EXPECT_EQ(bad[1].firstBadField(), 1u);
    EXPECT_TRUE(same(9, 0, 1));  // the band before the bad mode still reads
    EXPECT_EQ(bad[2].record, 10u);
    EXPECT_EQ(bad[2].time, TimeFault::NoTime);
    EXPECT_EQ(bad[2].firstBadField(), kCompared);
}

}  // namespace
}  // namespace kmv
