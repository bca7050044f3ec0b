#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "adif/fields.h"
#include "search/pairing.h"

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
        t[i] = qsoTime(records[i], "X");
    }
    std::vector<int> owner(n, -1);
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < n; ++i) {
        for (const std::size_t k : kept) {
            if (withinWindow(t[k], t[i], w.units, w.noLimit) &&
                bandValue(records[k]) == bandValue(records[i]) &&
                modeValue(records[k]) == modeValue(records[i])) {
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
        const auto span = *timeOnSpan(records[k]);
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
        Pairer pairer;  // reused across windows, as a run reuses it across calls
        for (const WindowTest w : windows) {
            Trace trace;
            pairer.pair(views, "A", w, trace);
            ASSERT_EQ(trace.events, plainPairing(records, w))
                << "round " << round << " window " << w.units << (w.noLimit ? " no limit" : "");
        }
    }
}

TEST(Pairing, AFieldThatDoesNotConvertFailsWhereTheScanMeetsIt) {
    auto rec = [](const std::string& time, const std::string& band) {
        return "<CALL:1>A<QSO_DATE:8>20240315<TIME_ON:6>" + time + band + "<MODE:3>SSB<EOR>";
    };
    struct Case {
        const char* what;
        std::vector<std::string> records;
        std::string failure;
        int eventsBefore;
    };
    const std::vector<Case> cases = {
        {"a bad time fails even alone",
         {rec("250000", "<BAND:3>20M")},
         "'2024-03-15 25:00:00' is not a valid date and time",
         0},
        {"a bad band is read only for a pair within the window",
         {rec("120000", "<BAND:3>20M"), rec("130000", "<BAND:X>20M"), rec("120010", "<BAND:3>20M"),
          rec("130010", "<BAND:3>20M")},
         "'X' is not a valid integer value",
         2},
        {"a mode is read only when the bands agree",
         {rec("120000", "<BAND:3>20M"), rec("120000", "<BAND:3>40M<MODE:X>"),
          rec("120030", "<BAND:3>40M")},
         "'X' is not a valid integer value",
         1},
        {"a bad time is met before a later bad band",
         {rec("120000", "<BAND:3>20M"), rec("120001", "<BAND:X>20M"), rec("1200", "")},
         "'X' is not a valid integer value",
         0},
    };
    for (const auto& c : cases) {
        std::vector<std::string_view> views(c.records.begin(), c.records.end());
        Trace trace;
        try {
            pairCall(views, "A", WindowTest{60, false}, trace);
            ADD_FAILURE() << c.what << ": no failure";
        } catch (const std::exception& e) {
            EXPECT_EQ(e.what(), c.failure) << c.what;
        }
        EXPECT_EQ(static_cast<int>(trace.events.size()), c.eventsBefore) << c.what;
    }
}

}  // namespace
}  // namespace kmv
