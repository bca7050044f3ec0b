// The match rules' fields: which two QSOs each rule takes for one contact,
// what a field that does not convert ends a run with, and how the options
// are named and read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search/match_rule.h"
#include "search/quiet_host.h"
#include "search/run.h"
#include "support/test_util.h"

namespace {

using kmv::MatchRule;
using Level = MatchRule::ModeLevel;

// Carries one fixed rule into a run: Run is built on a host, and this override is how the rule
// under test gets to the search. Everything else stays as QuietHost has it.
class RuleHost : public kmv::QuietHost {
  public:
    explicit RuleHost(MatchRule rule) : rule_(rule) {}
    // Returns a copy, so a caller that changes the rule it gets leaves rule_ as the case set it.
    kmv::MatchRule matchRule() override { return rule_; }

  private:
    MatchRule rule_;
};

// A search of two QSOs of one call, 20 s apart on 20M, with `first` and
// `second` as the rest of their fields.
kmv::RunResult searchPair(const std::string& first, const std::string& second,
                          const MatchRule& rule) {
    // Declared before the host, so it is destroyed after it; the directory is still there for the
    // whole run. The result is returned by value and outlives both.
    kmv::test::TempDir dir;
    const std::string path = dir.file("log.adi");
    // Call, date and band are the same and the times are 12:00:00 and 12:00:20, so whether the two
    // QSOs match rests on the fields passed in. These go just before <EOR>, and `first` always
    // lands in QSO 1, which the failure texts below count on.
    kmv::test::writeFile(
        path,
        kmv::test::adifLog(
            {"<CALL:4>W1AW<QSO_DATE:8>20240101<TIME_ON:6>120000<BAND:3>20M" + first + "<EOR>",
             "<CALL:4>W1AW<QSO_DATE:8>20240101<TIME_ON:6>120020<BAND:3>20M" + second + "<EOR>"}));
    RuleHost host(rule);
    return kmv::Run(host).start(path);
}

// Sets only the three settings that the tables vary; mark and keepConfirmations keep the defaults
// of MatchRule.
MatchRule rule(Level mode, bool station = false, bool satellite = false) {
    MatchRule r;
    r.mode = mode;
    r.station = station;
    r.satellite = satellite;
    return r;
}

TEST(MatchRule, EachRuleTakesTheQsosItShouldForOneContact) {
    // `same` is whether the second QSO must count as a duplicate of the first. Several pairs come
    // back under another rule with the opposite answer: SSB/USB against SSB/LSB is one contact at
    // Exact, which ignores SUBMODE, and two at Submode. The length in each tag must equal the
    // length of its value, or the case would test something else.
    const struct {
        const char* first;
        const char* second;
        MatchRule rule;
        bool same;
    } cases[] = {
        // The mode as written, the default.
        {"<MODE:3>SSB", "<MODE:3>ssb", rule(Level::Exact), true},
        {"<MODE:3>SSB", "<MODE:3>USB", rule(Level::Exact), false},
        {"<MODE:3>SSB<SUBMODE:3>USB", "<MODE:3>SSB<SUBMODE:3>LSB", rule(Level::Exact), true},
        // Mode and submode, old and misplaced spellings read as ADIF's.
        {"<MODE:3>SSB<SUBMODE:3>USB", "<MODE:3>USB", rule(Level::Submode), true},
        {"<MODE:3>SSB<SUBMODE:3>USB", "<MODE:3>SSB<SUBMODE:3>LSB", rule(Level::Submode), false},
        {"<MODE:5>PSK31", "<MODE:3>PSK<SUBMODE:5>PSK31", rule(Level::Submode), true},
        {"<MODE:5>JT65A", "<MODE:4>JT65<SUBMODE:5>JT65A", rule(Level::Submode), true},
        {"<MODE:3>FT4", "<MODE:4>MFSK<SUBMODE:3>FT4", rule(Level::Submode), true},
        {"<SUBMODE:3>FT4", "<MODE:4>MFSK<SUBMODE:3>FT4", rule(Level::Submode), true},
        {"<MODE:3>SSB", "<MODE:3>SSB<SUBMODE:3>USB", rule(Level::Submode), false},
        // The family.
        {"<MODE:3>SSB", "<MODE:2>AM", rule(Level::Family), true},
        {"<MODE:3>USB", "<MODE:2>FM", rule(Level::Family), true},
        {"<MODE:12>DIGITALVOICE", "<MODE:3>SSB", rule(Level::Family), true},
        {"<MODE:4>SSTV", "<MODE:3>FAX", rule(Level::Family), true},
        {"<MODE:3>FT8", "<MODE:4>RTTY", rule(Level::Family), true},
        {"<MODE:2>CW", "<MODE:3>SSB", rule(Level::Family), false},
        {"<MODE:3>FOO", "<MODE:3>BAR", rule(Level::Family), false},
        {"<MODE:3>FOO", "<MODE:3>foo", rule(Level::Family), true},
        // The station: STATION_CALLSIGN, else OPERATOR, upper-cased.
        {"<MODE:2>CW<STATION_CALLSIGN:4>K1AB", "<MODE:2>CW<station_callsign:4>k1ab",
         rule(Level::Exact, true), true},
        {"<MODE:2>CW<STATION_CALLSIGN:4>K1AB", "<MODE:2>CW<STATION_CALLSIGN:4>W2CD",
         rule(Level::Exact, true), false},
        {"<MODE:2>CW<STATION_CALLSIGN:4>K1AB<OPERATOR:4>W2CD", "<MODE:2>CW<OPERATOR:4>K1AB",
         rule(Level::Exact, true), true},
        {"<MODE:2>CW<OPERATOR:4>K1AB", "<MODE:2>CW", rule(Level::Exact, true), false},
        {"<MODE:2>CW<STATION_CALLSIGN:4>K1AB", "<MODE:2>CW<STATION_CALLSIGN:4>W2CD",
         rule(Level::Exact), true},
        // The satellite: a satellite QSO never matches a terrestrial one.
        {"<MODE:2>FM<SAT_NAME:4>AO-7", "<MODE:2>FM<SAT_NAME:4>ao-7",
         rule(Level::Exact, false, true), true},
        {"<MODE:2>FM<SAT_NAME:4>AO-7", "<MODE:2>FM", rule(Level::Exact, false, true), false},
        {"<MODE:2>FM<SAT_NAME:4>AO-7", "<MODE:2>FM<SAT_NAME:5>SO-50",
         rule(Level::Exact, false, true), false},
        // All at once.
        {"<MODE:3>USB<OPERATOR:4>K1AB<SAT_NAME:4>AO-7",
         "<MODE:3>SSB<SUBMODE:3>USB<STATION_CALLSIGN:4>K1AB<SAT_NAME:4>AO-7",
         rule(Level::Submode, true, true), true},
    };
    for (const auto& c : cases) {
        const kmv::RunResult run = searchPair(c.first, c.second, c.rule);
        // Stops at the first run that does not complete, since its count of duplicates would say
        // nothing about the rule.
        ASSERT_EQ(run.outcome, kmv::Outcome::Completed) << c.first << " / " << c.second;
        // With two QSOs in the log the count can only show one match or none.
        EXPECT_EQ(run.duplicates, c.same ? 1 : 0)
            << c.first << " / " << c.second << " with " << kmv::ruleText(c.rule);
        // The summary names the options that are not the defaults.
        const std::string options = kmv::ruleText(c.rule);
        // The options line must appear exactly when ruleText gives text. For rule(Level::Exact,
        // true) the message ends with " file.", a line break and "Options: station"; for the
        // default rule this check expects no such ending and the next one expects the message to
        // stop at " file.".
        EXPECT_EQ(run.message.ends_with(" file.\nOptions: " + options), !options.empty())
            << run.message;
        EXPECT_EQ(run.message.ends_with(" file."), options.empty()) << run.message;
    }
}

// A length that does not convert in a field a rule compares fails the run as
// BAND and MODE do, naming that field, once a comparison reads it.
TEST(MatchRule, AFieldThatDoesNotConvertFailsNamingIt) {
    // The lengths X, Q and Z are no numbers. The rows with nullptr show when such a field goes
    // unread: Exact does not look at SUBMODE, a STATION_CALLSIGN makes OPERATOR unnecessary, and
    // FM against CW already differs before SAT_NAME is reached.
    const struct {
        const char* first;
        const char* second;
        MatchRule rule;
        const char* field;  // none: the run completes
    } cases[] = {
        {"<MODE:3>SSB<SUBMODE:X>USB", "<MODE:3>SSB", rule(Level::Submode), "SUBMODE length"},
        {"<MODE:3>SSB<SUBMODE:X>USB", "<MODE:3>SSB", rule(Level::Family), "SUBMODE length"},
        {"<MODE:3>SSB<SUBMODE:X>USB", "<MODE:3>SSB", rule(Level::Exact), nullptr},
        {"<MODE:2>CW<STATION_CALLSIGN:Q>K1AB", "<MODE:2>CW", rule(Level::Exact, true),
         "STATION_CALLSIGN length"},
        {"<MODE:2>CW<OPERATOR:Q>K1AB", "<MODE:2>CW", rule(Level::Exact, true), "OPERATOR length"},
        {"<MODE:2>CW<STATION_CALLSIGN:4>K1AB<OPERATOR:Q>K1AB", "<MODE:2>CW<STATION_CALLSIGN:4>K1AB",
         rule(Level::Exact, true), nullptr},
        {"<MODE:2>FM<SAT_NAME:Z>AO-7", "<MODE:2>FM", rule(Level::Exact, false, true),
         "SAT_NAME length"},
        // Read only when the fields before it agree.
        {"<MODE:2>FM<SAT_NAME:Z>AO-7", "<MODE:2>CW", rule(Level::Exact, false, true), nullptr},
    };
    for (const auto& c : cases) {
        const kmv::RunResult run = searchPair(c.first, c.second, c.rule);
        if (c.field == nullptr) {
            EXPECT_EQ(run.outcome, kmv::Outcome::Completed) << c.first << ": " << run.message;
            continue;
        }
        EXPECT_EQ(run.outcome, kmv::Outcome::Failed) << c.first;
        // The bad field is always in the first record, hence QSO 1. The first row must give "(the
        // SUBMODE length of QSO 1, call W1AW)"; searching for the part in brackets leaves the rest
        // of the message free to change.
        EXPECT_NE(run.message.find(std::string("(the ") + c.field + " of QSO 1, call W1AW)"),
                  std::string::npos)
            << c.first << ": " << run.message;
    }
}

TEST(MatchRule, OptionsAreNamedAndReadAsTheUserWritesThem) {
    MatchRule all;
    all.mode = Level::Family;
    // Turns on mark and keepConfirmations too, which searchPair's rules never set, so that the
    // full text and its fixed order are checked here.
    all.station = all.satellite = all.mark = all.keepConfirmations = true;
    EXPECT_EQ(kmv::ruleText(MatchRule{}), "");
    EXPECT_EQ(kmv::ruleText(all), "mode family, station, satellite, mark, keep confirmations");
    EXPECT_EQ(kmv::ruleText(rule(Level::Submode, false, true)), "mode submode, satellite");

    // Starts at Exact so that the change to Family is seen to come from the parser. Names are
    // matched by case, so "Family" is refused, and so is an empty name.
    Level level = Level::Exact;
    EXPECT_TRUE(kmv::parseModeLevel("family", level));
    EXPECT_EQ(level, Level::Family);
    EXPECT_FALSE(kmv::parseModeLevel("Family", level));
    EXPECT_FALSE(kmv::parseModeLevel("", level));

    // Names may come in either order but only once each. "station,station" and "station," both
    // begin with a valid name, yet station must stay false: a refused list sets nothing.
    const struct {
        const char* list;
        bool ok;
        bool station;
        bool satellite;
    } lists[] = {
        {"station", true, true, false},           {"satellite", true, false, true},
        {"station,satellite", true, true, true},  {"satellite,station", true, true, true},
        {"station,station", false, false, false}, {"", false, false, false},
        {"station,", false, false, false},        {"sat", false, false, false},
    };
    for (const auto& l : lists) {
        // A fresh rule for each list, so that a flag set by one cannot hide a missing one in the
        // next.
        MatchRule r;
        EXPECT_EQ(kmv::parseAlso(l.list, r), l.ok) << l.list;
        EXPECT_EQ(r.station, l.station) << l.list;
        EXPECT_EQ(r.satellite, l.satellite) << l.list;
    }
}

}  // namespace
