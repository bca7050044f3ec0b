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
    EXPECT_EQ(bad[2].firstBadField(), kMostCompared);
}

// The copy that keeps only what the rules read reads as the whole record:
// the call, the time, the compared fields and every failure's message, also
// when a tag stands inside another value, a value runs past its tag's length
// or to the record's end, or a length does not convert.
TEST(FieldReader, ReadPartsReadAsTheWholeRecord) {
    const std::string texts[] = {
        "<CALL:6>BH5AIF <QSO_DATE:8>19901126 <TIME_ON:6>071912 <BAND:3>40m <FREQ:8>7.114142 "
        "<MODE:3>SSB <RST_SENT:2>58 <NAME:3>Lee <QTH:6>Warsaw <EOR>",
        "<NAME:15><band:3>XYZ <MODE> <BAND:3>20M<call:4>W1AW<MODE:2>CW<QSO_DATE:8>20240315"
        "<TIME_ON:4>1200",
        "<CALL:4>W1AW <QSO_DATE:6>20240315 <TIME_ON:4>1200 <BAND:3>20M <MODE:2>CW",
        "<CALL:4>W1AW <QSO_DATE:6>202403 <TIME_ON:4>1200 <BAND:3>20M <MODE:2>CW",
        "<CALL:4>W1AW <QSO_DATE:8:D>20240315 <TIME_ON:6:T>120000 <BAND:3:E>20M <MODE:2>CW",
        "<CALL:04W1AW <QSO_DATE:8>20240315 <TIME_ON:4>1200 <BAND:1 2M <MODE:12>CW",
        "<CALL:4>W1AW <QSO_DATE:8>20240315 <TIME_ON:X>1200 <BAND:X>20M <MODE:2>CW",
        "<CALL:4>W1AW <QSO_DATE:8>20240315 <TIME_ON:4>1200 <BAND:3>20M "
        "<MODE:99999999999>CW <NAME:3>Lee",
        "<CALL:4>W1AW <QSO_DATE:8>20240315 <TIME_ON:4>1200 <MODE:500>CW <BAND:3>20M <EOR>",
        "<CALL:4>W1AW <TIME_ON:4>1200 <BAND:3>20M <MODE:2>CW <QSO_DATE:8>2024",
        "<CALL:X>W1AW <QSO_DATE:8>20241315 <TIME_ON:9>1200",
        "<QSO_DATE:8>20240315<TIME_ON:4>1200<BAND:3>20M<MODE:2>CW<EOR>",
        // The fields of the match rules' rows, sound and not.
        "<CALL:4>W1AW <QSO_DATE:8>20240315 <TIME_ON:4>1200 <BAND:3>20M <MODE:3>USB "
        "<NAME:3>Lee <SUBMODE:3>LSB <operator:4>K1AB <SAT_NAME:4>AO-7 <EOR>",
        "<CALL:4>W1AW <QSO_DATE:8>20240315 <TIME_ON:4>1200 <BAND:3>20M <MODE:4>MFSK "
        "<SUBMODE:X>FT4 <STATION_CALLSIGN:5>W1AW/ <OPERATOR:4>K1AB <SAT_NAME:Q>AO-7",
        "<CALL:4>W1AW <QSO_DATE:8>20240315 <TIME_ON:4>1200 <BAND:3>20M <MODE:Y>FT8 "
        "<STATION_CALLSIGN:Z>W1AW <SAT_NAME:4>AO-7",
        "<CALL:4>W1AW <QSO_DATE:8>20240315 <TIME_ON:4>1200 <BAND:3>20M <SUBMODE:3>FT4 "
        "<OPERATOR:Z>K1AB",
    };
    auto callOf = [](std::string_view text) -> std::string {
        try {
            return callValue(text).value_or("(none)");
        } catch (const Failure& failure) {
            return "failure: " + failure.message();
        }
    };
    MatchRule everything;
    everything.mode = MatchRule::ModeLevel::Submode;
    everything.station = everything.satellite = true;
    MatchRule family;
    family.mode = MatchRule::ModeLevel::Family;
    for (const Comparison& comparison :
         {Comparison{}, Comparison::of(everything), Comparison::of(family)}) {
        FieldReader reader(comparison);
        for (const std::string& text : texts) {
            SCOPED_TRACE(text + " with " + std::to_string(comparison.size()) + " fields");
            std::string copy(text.size(), '\0');
            copy.resize(copyReadParts(text, copy.data(), comparison));
            EXPECT_EQ(callOf(copy), callOf(text));
            const std::string_view records[] = {text, copy};
            RecordFields fields[2];
            BadRecords bad;
            reader.read(records, fields, bad);
            EXPECT_EQ(fields[1].time, fields[0].time);
            EXPECT_EQ(fields[1].agree, fields[0].agree);
            EXPECT_EQ(copy.substr(fields[1].timeOn.offset, fields[1].timeOn.length),
                      text.substr(fields[0].timeOn.offset, fields[0].timeOn.length));
            ASSERT_EQ(bad.size() % 2, 0u);
            if (bad.empty()) {
                continue;
            }
            EXPECT_EQ(bad[1].time, bad[0].time);
            EXPECT_EQ(bad[1].fields, bad[0].fields);
            for (std::size_t read = 0; read < comparison.size(); ++read) {
                EXPECT_EQ(fieldFailure(copy, "W1AW", bad[1], read, comparison).message(),
                          fieldFailure(text, "W1AW", bad[0], read, comparison).message());
            }
            EXPECT_EQ(fieldFailure(copy, "W1AW", bad[1], kTimeRead, comparison).message(),
                      fieldFailure(text, "W1AW", bad[0], kTimeRead, comparison).message());
        }
    }
    // What it is for: a plain record keeps a small part of its text.
    std::string copy(texts[0].size(), '\0');
    EXPECT_LT(copyReadParts(texts[0], copy.data()), texts[0].size() * 2 / 3);
}

}  // namespace
}  // namespace kmv
