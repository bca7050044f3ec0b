#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "adif/fields.h"
#include "platform/failure.h"
#include "search/pairing.h"
#include "support/failure_check.h"
#include "support/field_rules.h"
#include "support/test_util.h"

namespace kmv {
namespace {

// Records what the pairing reports, in order.
struct Trace : PairingSink {
    std::vector<std::string> events;
    void poll() override {}
    void duplicate(std::size_t ref, std::size_t dup, std::string_view timeOn) override {
        events.push_back("D " + std::to_string(ref) + " " + std::to_string(dup) + " " +
                         std::string(timeOn));
    }
    void kept(std::size_t ref) override { events.push_back("K " + std::to_string(ref)); }
};

// The rule stated plainly: each record, in order, is compared with the kept
// records before it, earliest first; the first that matches takes it.
std::vector<std::string> plainPairing(const std::vector<std::string>& records, WindowTest w) {
    const std::size_t n = records.size();
    std::vector<double> t(n);
    for (std::size_t i = 0; i < n; ++i) {
        t[i] = test::qsoTime(records[i], "X");
    }
    std::vector<int> owner(n, -1);
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < n; ++i) {
        for (const std::size_t k : kept) {
            if (withinWindow(t[k], t[i], w.units, w.noLimit) &&
                test::bandValue(records[k]) == test::bandValue(records[i]) &&
                test::modeValue(records[k]) == test::modeValue(records[i])) {
                owner[i] = static_cast<int>(k);
                break;
            }
        }
        if (owner[i] < 0) {
            kept.push_back(i);
        }
    }
    std::vector<std::string> events;
    for (const std::size_t k : kept) {
        const auto span = *test::timeOnSpan(records[k]);
        for (std::size_t i = k + 1; i < n; ++i) {
            if (owner[i] == static_cast<int>(k)) {
                events.push_back("D " + std::to_string(k) + " " + std::to_string(i) + " " +
                                 records[k].substr(span.offset, span.length));
            }
        }
        events.push_back("K " + std::to_string(k));
    }
    return events;
}

std::string duplicateEvent(const std::vector<std::string>& records, std::size_t ref,
                           std::size_t dup) {
    const auto span = *test::timeOnSpan(records[ref]);
    return "D " + std::to_string(ref) + " " + std::to_string(dup) + " " +
           records[ref].substr(span.offset, span.length);
}

// The record-by-record scan, word for word: every test reads its fields
// afresh from the texts, so a field that does not convert fails exactly when
// the scan reads it. What it reported before that, and the failure.
struct Scanned {
    std::vector<std::string> events;
    std::string failure;  // empty when the scan completed
};

Scanned literalScan(const std::vector<std::string>& records, WindowTest w) {
    Scanned out;
    std::vector<std::size_t> list(records.size());
    std::iota(list.begin(), list.end(), 0);
    try {
        while (!list.empty()) {
            const std::size_t ref = list[0];
            const double refTime = test::qsoTime(records[ref], "A");
            bool again = false;
            const std::size_t bound = list.size();
            for (std::size_t p = 1; p < bound; ++p) {
                const std::size_t cand = list[p];
                if (!withinWindow(refTime, test::qsoTime(records[cand], "A"), w.units, w.noLimit)) {
                    continue;
                }
                const std::string refBand = test::bandValue(records[ref]);
                if (refBand != test::bandValue(records[cand])) {
                    continue;
                }
                const std::string refMode = test::modeValue(records[ref]);
                if (refMode != test::modeValue(records[cand])) {
                    continue;
                }
                out.events.push_back(duplicateEvent(records, ref, cand));
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(p));
                again = p < list.size();  // the pass begins again with the same reference
                break;
            }
            if (!again) {
                out.events.push_back("K " + std::to_string(ref));
                list.erase(list.begin());
            }
        }
    } catch (const Failure& e) {
        out.failure = e.message();
    }
    return out;
}

Scanned pairerScan(Pairer& pairer, const std::vector<std::string>& records, WindowTest w) {
    const std::vector<std::string_view> views(records.begin(), records.end());
    Trace trace;
    const std::string failure = test::failureMessage([&] { pairer.pair(views, "A", w, trace); });
    return {trace.events, failure};
}

std::string record(const std::string& time, const std::string& band, const std::string& mode,
                   const std::string& date = "20240315") {
    return "<CALL:1>A<QSO_DATE:8>" + date + "<TIME_ON:" + std::to_string(time.size()) + ">" + time +
           band + mode + "<EOR>";
}

TEST(Pairing, AgreesWithThePlainRuleOnLargeRandomCalls) {
    std::mt19937 rng(7);
    const char* bands[] = {"20M", "40m", "20m "};
    const char* modes[] = {"SSB", "CW"};
    const WindowTest windows[] = {{0, false},    {1, false},     {60, false}, {61, false},
                                  {3125, false}, {90000, false}, {60, true}};
    for (int round = 0; round < 12; ++round) {
        // Times within a day or two, some before the 1899-12-30 epoch, many
        // of them equal or seconds apart.
        const bool early = round % 3 == 0;
        std::vector<std::string> records;
        const int n = 300 + round * 150;
        for (int i = 0; i < n; ++i) {
            const int seconds = static_cast<int>(rng() % (round % 2 ? 200 : 200000));
            const int day = 10 + seconds / 86400;
            const int s = seconds % 86400;
            char stamp[64];
            std::snprintf(stamp, sizeof stamp, "<QSO_DATE:8>%s%02d<TIME_ON:6>%02d%02d%02d",
                          early ? "189912" : "202403", early ? 20 + day % 10 : day, s / 3600,
                          s / 60 % 60, s % 60);
            const std::string band = bands[rng() % 3];
            const std::string mode = modes[rng() % 2];
            records.push_back("<CALL:1>A" + std::string(stamp) +
                              "<BAND:" + std::to_string(band.size()) + ">" + band +
                              "<MODE:" + std::to_string(mode.size()) + ">" + mode + "<EOR>");
        }
        std::vector<std::string_view> views(records.begin(), records.end());
        // With 1 bit of each band/mode key in the table, keys share its
        // entries all the time.
        for (const unsigned keyBits : {kPairingKeyBits, 1u}) {
            Pairer pairer(keyBits);  // reused across windows, as a run reuses it across calls
            for (const WindowTest w : windows) {
                Trace trace;
                pairer.pair(views, "A", w, trace);
                ASSERT_EQ(trace.events, plainPairing(records, w))
                    << "round " << round << " window " << w.units << (w.noLimit ? " no limit" : "")
                    << " key bits " << keyBits;
            }
        }
    }
}

TEST(Pairing, AFieldThatDoesNotConvertFailsWhereTheScanMeetsIt) {
    auto rec = [](const std::string& time, const std::string& band,
                  const std::string& mode = "<MODE:3>SSB") { return record(time, band, mode); };
    const std::string good = "<BAND:3>20M";
    const std::string bad = "<BAND:X>20M";
    const std::string badMode = "<MODE:X>SSB";
    const std::string notANumber = "'X' is not a valid integer value";
    struct Case {
        const char* what;
        std::vector<std::string> records;
        std::string failure;  // empty: the run completes
        int eventsBefore;
    };
    const std::vector<Case> cases = {
        {"a bad time fails even alone",
         {rec("250000", good)},
         "'2024-03-15 25:00:00' is not a valid date and time",
         0},
        {"a bad band is read only for a pair within the window",
         {rec("120000", good), rec("130000", bad), rec("120010", good), rec("130010", good)},
         notANumber,
         2},
        {"a mode is read only when the bands agree",
         {rec("120000", good), rec("120000", "<BAND:3>40M", badMode), rec("120030", "<BAND:3>40M")},
         notANumber,
         1},
        {"a bad time is met before a later bad band",
         {rec("120000", good), rec("120001", bad), rec("1200", "")},
         notANumber,
         0},
        {"a bad band in the first record, read at its first candidate within the window",
         {rec("120000", bad), rec("130000", good), rec("120030", good)},
         notANumber,
         0},
        {"a kept record's bad band, read when a later record comes within its window",
         {rec("120000", good), rec("120020", good), rec("130000", bad), rec("140000", good),
          rec("130050", good)},
         notANumber,
         2},
        {"a would-be duplicate's bad band, read against its reference after earlier pairs",
         {rec("120000", good), rec("120010", good), rec("120020", bad), rec("120030", good)},
         notANumber,
         1},
        {"a would-be duplicate's bad mode, read once the bands agree",
         {rec("120000", good), rec("120010", good), rec("120020", good, badMode)},
         notANumber,
         1},
        {"a bad band never compared: the call completes, the record kept",
         {rec("120000", good), rec("120010", good), rec("180000", bad), rec("120020", good)},
         "",
         4},
        {"a bad mode on another band is never read",
         {rec("120000", good), rec("120010", "<BAND:3>40M", badMode), rec("120020", good)},
         "",
         3},
        {"a record taken earlier is never compared with a later bad band",
         {rec("120000", good), rec("120050", good), rec("120140", bad)},
         "",
         3},
    };
    Pairer pairer;
    for (const auto& c : cases) {
        const Scanned got = pairerScan(pairer, c.records, WindowTest{60, false});
        EXPECT_EQ(got.failure, c.failure) << c.what;
        EXPECT_EQ(static_cast<int>(got.events.size()), c.eventsBefore) << c.what;
        const Scanned literal = literalScan(c.records, WindowTest{60, false});
        EXPECT_EQ(got.events, literal.events) << c.what;
        EXPECT_EQ(got.failure, literal.failure) << c.what;
    }
}

// Calls with fields that do not convert anywhere in them: the pairing must
// report what the literal scan reports up to its first failure, and that
// failure, or complete as it does.
TEST(Pairing, FieldsThatDoNotConvertAgreeWithTheLiteralScan) {
    std::mt19937 rng(11);
    const WindowTest windows[] = {{0, false},  {1, false},    {60, false},
                                  {61, false}, {3125, false}, {60, true}};
    const char* bands[] = {"<BAND:3>20M", "<BAND:3>40M", "<BAND:3>20m", "<BAND:X>20M",
                           "<BAND:>20M"};
    const char* modes[] = {"<MODE:3>SSB", "<MODE:2>CW", "<MODE:X>SSB", "<MODE:$>CW"};
    Pairer pairer;  // one for all calls, as in a run
    int failed = 0;
    int completed = 0;
    for (int round = 0; round < 1600; ++round) {
        // From a bad field in one record in a hundred to one in three; a bad
        // time in some calls; times crowded into minutes or spread over hours.
        const int badPerMille = std::array{10, 40, 150, 330}[round % 4];
        const bool badTimes = round % 7 == 0;
        const int spread = round % 3 == 0 ? 20000 : 240;
        const int n = 1 + static_cast<int>(rng() % (round % 5 == 0 ? 100 : 40));
        std::vector<std::string> records;
        for (int i = 0; i < n; ++i) {
            const int s = 12 * 3600 + static_cast<int>(rng() % spread);
            char time[40];
            std::snprintf(time, sizeof time, "%02d%02d%02d", s / 3600, s / 60 % 60, s % 60);
            auto pick = [&](const char* const* from, int sound, int all) {
                const bool isBad = static_cast<int>(rng() % 1000) < badPerMille;
                return std::string(from[isBad ? sound + rng() % (all - sound) : rng() % sound]);
            };
            const std::string band = pick(bands, 3, 5);
            const std::string mode = pick(modes, 2, 4);
            const bool badTime = badTimes && rng() % 100 < 3;
            records.push_back(record(badTime ? "2400" : time, band, mode));
        }
        for (const WindowTest w : windows) {
            const Scanned expected = literalScan(records, w);
            const Scanned got = pairerScan(pairer, records, w);
            ASSERT_EQ(got.failure, expected.failure)
                << "round " << round << " window " << w.units << (w.noLimit ? " no limit" : "");
            ASSERT_EQ(got.events, expected.events)
                << "round " << round << " window " << w.units << (w.noLimit ? " no limit" : "");
            ++(expected.failure.empty() ? completed : failed);
        }
    }
    // Both outcomes must be well represented.
    EXPECT_GT(failed, 1300);
    EXPECT_GT(completed, 1300);
}

// A record `seconds` after 2024-03-01 00:00 (within 2024).
std::string recordAt(int seconds, const std::string& band) {
    const test::Stamp stamp = test::stampIn2024((31L + 29L) * 86400 + seconds);
    return record(stamp.time, band, "<MODE:3>SSB", stamp.date);
}

// One long call, one band that does not convert: the shape that once made
// pairing compare record by record. 50000 records, kept ones 100 s apart.
TEST(Pairing, ALongCallWithOneBadBandGivesTheScansResult) {
    const int n = 50000;
    std::vector<std::string> records;
    for (int i = 0; i < n; ++i) {
        // Every tenth record repeats the one before, 30 s later.
        records.push_back(recordAt(i % 10 == 9 ? (i - 1) * 100 + 30 : i * 100, "<BAND:3>20M"));
    }
    Pairer pairer;
    const WindowTest w{60, false};
    const std::vector<std::string> sound = pairerScan(pairer, records, w).events;
    ASSERT_EQ(sound.size(), static_cast<std::size_t>(n));

    // Never within the window of another record: the call completes as if
    // the band were sound.
    std::vector<std::string> apart = records;
    apart[n / 2] = recordAt(200 * 86400, "<BAND:X>20M");
    std::vector<std::string> apartSound = records;
    apartSound[n / 2] = recordAt(200 * 86400, "<BAND:3>20M");
    const Scanned got = pairerScan(pairer, apart, w);
    EXPECT_EQ(got.failure, "");
    EXPECT_EQ(got.events, pairerScan(pairer, apartSound, w).events);

    // At the end, within the window of the last kept record (n - 2, whose
    // duplicate is n - 1): the scan meets it in that record's pass, after
    // every earlier pass and that duplicate.
    std::vector<std::string> last = records;
    last.push_back(recordAt((n - 2) * 100 + 10, "<BAND:X>20M"));
    const Scanned failed = pairerScan(pairer, last, w);
    EXPECT_EQ(failed.failure, "'X' is not a valid integer value");
    EXPECT_EQ(failed.events, std::vector<std::string>(sound.begin(), sound.end() - 1));
}

// Many small calls after one with many band and mode keys, under "No
// limit", through one Pairer as in a run: each call's work once grew with
// the number of keys read before it (here 400000, for 100000 calls).
TEST(Pairing, SmallCallsAfterManyKeysUnderNoLimit) {
    Pairer pairer;
    const WindowTest w{60, true};
    std::vector<std::string> many;
    for (int i = 0; i < 400000; ++i) {
        // Built piece by piece: g++ 12 warns falsely on "literal" + string.
        const std::string number = std::to_string(i);
        std::string mode = "<MODE:";
        mode += std::to_string(number.size() + 1);
        mode += ">M";
        mode += number;
        many.push_back(record("1200", "<BAND:3>20M", mode));
    }
    const Scanned first = pairerScan(pairer, many, w);
    ASSERT_EQ(first.events.size(), many.size());
    EXPECT_EQ(first.events.back(), "K 399999");
    const std::vector<std::string> expected = {"D 0 1 1200", "K 0", "K 2"};
    for (int c = 0; c < 100000; ++c) {
        std::string mode = "<MODE:5>N";
        mode += std::to_string(10000 + c % 90000);
        const std::vector<std::string> call = {record("1200", "<BAND:3>20M", mode),
                                               record("1200", "<BAND:3>20M", mode),
                                               record("1200", "<BAND:3>40M", mode)};
        ASSERT_EQ(pairerScan(pairer, call, w).events, expected) << "call " << c;
    }
}

}  // namespace
}  // namespace kmv
