// End-to-end runs on small logs in a temporary folder, comparing whole files.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "output/output_files.h"
#include "search/pairing.h"
#include "search/run.h"
#include "support/test_util.h"

namespace kmv {
namespace {

using test::crlf;
using test::readFile;

using test::kNewLogHeader;
using test::kPairHeader;
using test::kTimeSyncedHeader;

std::string field(const std::string& name, const std::string& value) {
    // The length is counted from the value, so the tag is right by construction: BAND and 20M give
    // <BAND:3>20M. Tests that need a wrong or unusual tag spell it out.
    return "<" + name + ":" + std::to_string(value.size()) + ">" + value;
}

std::string qso(const std::string& call, const std::string& time, const std::string& band = "20M",
                const std::string& mode = "SSB", const std::string& date = "20240315") {
    // The order of the fields matters to the expected texts of the time-synced file, which repeat
    // the record with its TIME_ON tag changed in place.
    return field("CALL", call) + field("QSO_DATE", date) + field("TIME_ON", time) +
           field("BAND", band) + field("MODE", mode) + "<EOR>";
}

// A log in a temporary folder and the run's view of it.
class RunTest : public ::testing::Test {
  protected:
    // The outputs take their names from the log's, contest giving contest_new and so on, while the
    // two work files have fixed names in the same folder.
    std::string log() const { return dir.file("contest.adi"); }
    std::string newLog() const { return readFile(dir.file("contest_new.adi")); }
    std::string pairs() const { return readFile(dir.file("contest_dupe.adi")); }
    std::string synced() const { return readFile(dir.file("contest_dupe_with_change_time.adi")); }
    std::string recordFile() const { return readFile(dir.file("temp.zvk")); }
    std::string repeatFile() const { return readFile(dir.file("temp1.zvk")); }

    RunResult run(const std::string& bytes) { return runWith(host, bytes); }
    RunResult runWith(Host& runHost, const std::string& bytes) {
        // Kept so that the log can be compared with it after the run: whatever the outcome, the
        // source must stay byte for byte as it was.
        source = bytes;
        test::writeFile(log(), bytes);
        // The qualifier is needed: within a fixture a bare `Run` would find the member function of
        // testing::Test.
        kmv::Run r(runHost, tuning);
        RunResult result = r.start(log());
        // Copied out because `r` ends with this function and the tests look at the lists
        // afterwards.
        uniqueCalls = r.uniqueCalls();
        repeatedCalls = r.repeatedCalls();
        EXPECT_EQ(readFile(log()), source) << "the source log changed";
        return result;
    }

    // Sets the break request at the n-th pending-events point after `status`.
    void breakAt(const std::string& status, int nth = 1) {
        // The lambda is mutable and carries its own counter: only points with the wanted status
        // count towards `nth`. `done` makes the request a single one, so a stop that is declined
        // is not asked for again.
        host.onEvents = [status, nth, seen = 0, done = false](test::RecordingHost& h) mutable {
            if (!done && h.status_ == status && ++seen == nth) {
                h.breakRequest = true;
                done = true;
            }
        };
    }

    // In the order dir.list() gives, so the lists can be compared whole. A stopped or failed run
    // leaves the work files behind; a completed one leaves just kOutputs.
    const std::vector<std::string> kOutputsAndWork = {
        "contest.adi",     "contest_dupe.adi", "contest_dupe_with_change_time.adi",
        "contest_new.adi", "temp.zvk",         "temp1.zvk"};
    const std::vector<std::string> kOutputs = {
        "contest.adi", "contest_dupe.adi", "contest_dupe_with_change_time.adi", "contest_new.adi"};

    test::TempDir dir;
    test::RecordingHost host;
    // Used by run() and runWith(); a test that makes its own kmv::Run has to pass a tuning itself.
    RunTuning tuning;
    std::string source;
    std::vector<std::string> uniqueCalls, repeatedCalls;
};

// The two QSOs of A are 20 s apart on the same band and mode, so the second is a duplicate; B and
// C come once each.
const std::string kA1 = qso("A", "120000");
const std::string kB = qso("B", "120010");
const std::string kA2 = qso("A", "120020");
const std::string kC = qso("C", "120030");
const std::string kTypicalLog = crlf({"Contest log", "<EOH>", kA1, kB, kA2, kC});

TEST_F(RunTest, TypicalRunWritesAllThreeFilesAndRemovesWorkFiles) {
    const RunResult result = run(kTypicalLog);
    EXPECT_EQ(result.outcome, Outcome::Completed);
    EXPECT_EQ(result.duplicates, 1);
    // B and C come before A although A is first in the log: records of unique calls are written
    // during the split, those of repeated calls later, when their call is paired.
    EXPECT_EQ(newLog(), kNewLogHeader + crlf({kB, kC, kA1}));
    EXPECT_EQ(pairs(), kPairHeader + crlf({"QSO1 " + kA1, "DUPE " + kA2}));
    // The duplicate's record with the reference's time put in front. Its own tag loses the eight
    // characters <TIME_ON and keeps the rest, so :6>120020 stands after the date as plain text.
    EXPECT_EQ(synced(),
              kTimeSyncedHeader + crlf({"<TIME_ON:6>120000 <CALL:1>A<QSO_DATE:8>20240315:6>120020"
                                        "<BAND:3>20M<MODE:3>SSB<EOR>"}));
    EXPECT_EQ(dir.list(), kOutputs);
    const std::string summary = "1 duplicates were found.\nDUPE QSOs are saved in " +
                                dir.file("contest_dupe.adi") + " file.\nValid QSOs are saved in " +
                                dir.file("contest_new.adi") + " file.";
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].first, MessageKind::Information);
    EXPECT_EQ(host.messages[0].second, summary);
    // The whole sequence of status texts, spelled as the program shows them. The empty one at the
    // end clears the status line after a completed run.
    EXPECT_EQ(host.statuses,
              (std::vector<std::string>{"Unique calls analizing...", "Writing unique QSOs ...",
                                        "Analizing multiple QSOs...",
                                        "Analizing multiple QSOs... [1/1]", ""}));
    EXPECT_FALSE(host.visible_);
    EXPECT_FALSE(host.breakEnabled_);
    EXPECT_EQ(host.pauses, 1);
    EXPECT_EQ(repeatedCalls, (std::vector<std::string>{"A"}));
    EXPECT_TRUE(uniqueCalls.empty());
}

TEST_F(RunTest, EveryLineLayoutGivesTheSameOutputs) {
    auto fieldPerLine = [](const std::string& record, const char* eol) {
        std::string out;
        // Cuts the record before each tag. The search starts at `at` + 1, as `at` itself is on a
        // '<'; after the last tag `next` is npos and the rest of the record is taken.
        for (std::size_t at = 0; at < record.size();) {
            const std::size_t next = record.find('<', at + 1);
            out += record.substr(at, next - at) + eol;
            at = next == std::string::npos ? record.size() : next;
        }
        return out;
    };
    const std::vector<std::string> records = {kA1, kB, kA2, kC};
    auto joined = [&](const char* eol) {
        std::string out = std::string("Contest log") + eol + "<EOH>" + eol;
        for (const auto& r : records) {
            out += r + eol;
        }
        return out;
    };
    // The header's end is in small letters here, so this layout also shows that the tag is found
    // in either case.
    std::string perField = "Contest log\r\n<eoh>\r\n";
    for (const auto& r : records) {
        perField += fieldPerLine(r, "\r\n") + "\r\n";
    }
    // No line end at all: the first record begins right after the header's tag, and each one ends
    // at its <EOR>.
    std::string oneLine = "Contest log <EOH> ";
    for (const auto& r : records) {
        oneLine += r;
    }
    const std::vector<std::pair<const char*, std::string>> layouts = {
        {"CR LF", joined("\r\n")},
        {"LF", joined("\n")},
        {"CR", joined("\r")},
        {"one field per line", perField},
        {"all on the header's line", oneLine},
    };
    for (const auto& [name, bytes] : layouts) {
        // A new host drops the messages, statuses and counts of the layout before. The expected
        // files are the same for all layouts, CR LF included.
        host = {};
        EXPECT_EQ(run(bytes).outcome, Outcome::Completed) << name;
        EXPECT_EQ(newLog(), kNewLogHeader + crlf({kB, kC, kA1})) << name;
        EXPECT_EQ(pairs(), kPairHeader + crlf({"QSO1 " + kA1, "DUPE " + kA2})) << name;
    }
}

TEST_F(RunTest, PairingFindsEachDuplicateOfItsReferenceOnly) {
    struct Case {
        const char* what;
        std::vector<std::string> records;
        // Empty settings stand for the host's default window, under which 40 s apart is a
        // duplicate and a minute apart is not.
        WindowSettings settings;
        std::vector<std::string> newLog;
        std::vector<std::string> pairs;
    };
    // Names with a number give the seconds after 12:00:00, so a80 is 12:01:20. a40m is the
    // exception: it is on the 40M band, at 12:00:10.
    const std::string a1 = qso("A", "120000");
    const std::string a40 = qso("A", "120040");
    const std::string a80 = qso("A", "120120");
    const std::string a20 = qso("A", "120020");
    const std::string a40m = qso("A", "120010", "40M");
    const std::string a30 = qso("A", "120030");
    const std::string late = qso("A", "130000");
    const std::string early = qso("A", "110000");
    // A record is measured against kept references, and its distance must be less than the window.
    // In the chain a40 repeats a1 and so is no reference itself; a80 is 80 s from a1 and is kept,
    // though a40 is just 40 s away. Window 0 pairs nothing, as 0 is not less than 0, while window
    // 1 pairs equal times. With no limit the reference is the first in the log, even when it is
    // the later in time.
    const std::vector<Case> cases = {
        {"two duplicates of one reference",
         {a1, a20, a40},
         {},
         {a1},
         {"QSO1 " + a1, "DUPE " + a20, "QSO1 " + a1, "DUPE " + a40}},
        {"a chain: the third is no duplicate of the second",
         {a1, a40, a80},
         {},
         {a1, a80},
         {"QSO1 " + a1, "DUPE " + a40}},
        {"the third repeats the first across another band",
         {a1, a40m, a30},
         {},
         {a1, a40m},
         {"QSO1 " + a1, "DUPE " + a30}},
        {"newest first: an hour earlier is no duplicate", {late, early}, {}, {late, early}, {}},
        {"no limit: everything on the same band and mode",
         {late, a40m, early},
         {"60", true},
         {late, a40m},
         {"QSO1 " + late, "DUPE " + early}},
        {"window 0: nothing is a duplicate", {a1, a1}, {"0", false}, {a1, a1}, {}},
        {"a seconds field that is no number reads as 0", {a1, a1}, {"-", false}, {a1, a1}, {}},
        {"equal times with window 1", {a1, a1}, {"1", false}, {a1}, {"QSO1 " + a1, "DUPE " + a1}},
    };
    for (const auto& c : cases) {
        host = {};
        // Set after the reset above, which would otherwise put the default window back.
        host.settings = c.settings;
        EXPECT_EQ(run(test::adifLog(c.records)).outcome, Outcome::Completed) << c.what;
        EXPECT_EQ(newLog(), kNewLogHeader + crlf(c.newLog)) << c.what;
        EXPECT_EQ(pairs(), kPairHeader + crlf(c.pairs)) << c.what;
    }
}

// The pairing's table keeps a few bits of each band/mode key beside the time
// bucket; keys that share those bits must still never pair.
TEST_F(RunTest, BandModePairsThatShareTheTablesBitsNeverPair) {
    // One bit tells two groups apart at most, so the 15 band and mode keys below are bound to
    // share it, and the full key has to decide.
    tuning.pairingKeyBits = 1;
    std::vector<std::string> records;
    for (const char* band : {"160M", "80M", "40M", "20M", "15M"}) {
        for (const char* mode : {"CW", "SSB", "FT8"}) {
            records.push_back(qso("A", "120000", band, mode));
        }
    }
    const std::string repeat = qso("A", "120010", "40M", "SSB");
    // Copied before the repeat is added: the 15 records differ in band or mode, so all of them are
    // kept.
    const std::vector<std::string> kept = records;
    // Within 10 s of every record above, but with the band and mode of one of them, which must be
    // its reference.
    records.push_back(repeat);
    EXPECT_EQ(run(test::adifLog(records)).duplicates, 1);
    EXPECT_EQ(newLog(), kNewLogHeader + crlf(kept));
    EXPECT_EQ(pairs(),
              kPairHeader + crlf({"QSO1 " + qso("A", "120000", "40M", "SSB"), "DUPE " + repeat}));
}

TEST_F(RunTest, RecordsReachTheirOutputsAsRead) {
    // Letter case as read, a record without a call kept in place, a call
    // broken over two lines read the same way by the census and the split.
    const std::string lower1 =
        "<call:2>dl<qso_date:8>20240315<time_on:4>1200<band:3>20m<mode:2>cw<eor>";
    const std::string lower2 =
        "<CALL:2>Dl<QSO_DATE:8>20240315<TIME_ON:4>1200<BAND:3>20M<MODE:2>Cw<EOR>";
    const std::string noCall = "<QSO_DATE:8>20240315<eor>";
    const std::string brokenA = "<CA";
    const std::string brokenB =
        "LL:4>ABCD" + field("QSO_DATE", "20240315") + field("TIME_ON", "1300") + "<EOR>";
    const std::string abcd = qso("ABCD", "1400");
    EXPECT_EQ(run(test::adifLog({kB, noCall, lower1, lower2, brokenA, brokenB, abcd})).outcome,
              Outcome::Completed);
    // The broken record comes out joined on one line. It and `abcd` share a call but are an hour
    // apart, so both are kept, in the order of pairing, after the records the split wrote.
    EXPECT_EQ(newLog(), kNewLogHeader + crlf({kB, noCall, lower1, brokenA + brokenB, abcd}));
    EXPECT_EQ(pairs(), kPairHeader + crlf({"QSO1 " + lower1, "DUPE " + lower2}));
    EXPECT_EQ(synced(), kTimeSyncedHeader + crlf({"<TIME_ON:6>120000 <CALL:2>Dl<QSO_DATE:8>20240315"
                                                  ":4>1200<BAND:3>20M<MODE:2>Cw<EOR>"}));
    // Calls are listed in capitals whatever the log has, and in the order in which their second
    // record was met.
    EXPECT_EQ(repeatedCalls, (std::vector<std::string>{"DL", "ABCD"}));
}

TEST_F(RunTest, TagsWrittenInFullAreReadByTheirWholeLength) {
    // One QSO with a type on every field, then again without: duplicates.
    const std::string typed =
        "<CALL:6:S>DL1ABC<QSO_DATE:8:D>20261012<TIME_ON:4:T>0930<BAND:3:E>40M<MODE:3:E>FT8<EOR>";
    const std::string plain = qso("DL1ABC", "093010", "40M", "FT8", "20261012");
    const std::string plainFirst = qso("EI9WK", "120000");
    // Lengths with a leading zero: 05 and 06 are read as 5 and 6.
    const std::string typedLater =
        "<CALL:05:S>EI9WK<QSO_DATE:8>20240315<TIME_ON:06:T>120020<BAND:3:E>20M<MODE:3>SSB<EOR>";
    // Typed bands that begin alike, and modes of more than nine characters:
    // different bands and modes, so none of these is a duplicate.
    auto w1awx = [](const std::string& band, const std::string& mode) {
        // Call, date and time are the same in all of these, so band and mode alone can keep them
        // apart.
        return "<CALL:5:S>W1AWX<QSO_DATE:8>20240315<TIME_ON:6:T>120000<BAND:" +
               std::to_string(band.size()) + ":E>" + band + "<MODE:" + std::to_string(mode.size()) +
               ">" + mode + "<EOR>";
    };
    const std::vector<std::string> w1 = {w1awx("20M", "CW"), w1awx("2M", "CW"), w1awx("23CM", "CW"),
                                         w1awx("20M", "CONTESTIA-4X"),
                                         w1awx("20M", "DIGITALVOICE")};
    // 010 is ten, the length of VP2V/K1ABC. Read as an octal number it would be 8 and cut the call
    // short.
    const std::string vp2v = "<CALL:010>VP2V/K1ABC<QSO_DATE:8>20240315<TIME_ON:4>1200<EOR>";
    EXPECT_EQ(run(test::adifLog({typed, w1[0], w1[1], w1[2], w1[3], w1[4], plain, plainFirst,
                                 typedLater, vp2v}))
                  .outcome,
              Outcome::Completed);
    // DL1ABC comes first in the log but second here: W1AWX was the first call to appear a second
    // time. Pairing takes the calls in this order, which also sets the order of the new log and
    // the pair file below.
    EXPECT_EQ(repeatedCalls, (std::vector<std::string>{"W1AWX", "DL1ABC", "EI9WK"}));
    EXPECT_EQ(newLog(),
              kNewLogHeader + crlf({vp2v, w1[0], w1[1], w1[2], w1[3], w1[4], typed, plainFirst}));
    EXPECT_EQ(pairs(), kPairHeader + crlf({"QSO1 " + typed, "DUPE " + plain, "QSO1 " + plainFirst,
                                           "DUPE " + typedLater}));
    // The reference's time is its value, whatever the form of its tag.
    EXPECT_EQ(synced(),
              kTimeSyncedHeader +
                  crlf({"<TIME_ON:6>093000 <CALL:6>DL1ABC<QSO_DATE:8>20261012:6>093010"
                        "<BAND:3>40M<MODE:3>FT8<EOR>",
                        "<TIME_ON:6>120000 <CALL:05:S>EI9WK<QSO_DATE:8>20240315:06:T>120020"
                        "<BAND:3:E>20M<MODE:3>SSB<EOR>"}));
}

TEST_F(RunTest, MultiLineValuesKeepTheirLength) {
    // ADDRESS holds a CR LF in the log; its length counts it.
    const std::string address = "<ADDRESS:12>1 Main St";
    const std::string tail = "Town" + field("CALL", "A") + field("QSO_DATE", "20240315");
    const std::string first = address + "\r\n" + tail + field("TIME_ON", "120000") + "<EOR>";
    const std::string second = address + "\r\n" + tail + field("TIME_ON", "120030") + "<EOR>";
    const std::string unique = "<NOTES:3>a\r\nb<CALL:1>U<EOR>";
    EXPECT_EQ(run(test::kHeader + unique + "\r\n" + first + "\r\n" + second + "\r\n").outcome,
              Outcome::Completed);
    // The new log keeps the line end inside the value as it was, both for the unique record from
    // the split and for the one that came through pairing.
    EXPECT_EQ(newLog(), kNewLogHeader + unique + "\r\n" + first + "\r\n");
    const auto kept = [](const std::string& s) {
        std::string out = s;
        // In the pair file the CR LF within a value becomes @@, also two characters, so the record
        // stays on one line and its lengths still fit.
        out.replace(out.find("\r\n"), 2, "@@");
        return out;
    };
    EXPECT_EQ(pairs(), kPairHeader + crlf({"QSO1 " + kept(first), "DUPE " + kept(second)}));
}

TEST_F(RunTest, ARecordBegunWhereAnotherEndsKeepsItsLineEndAsItWas) {
    // EI9WK begins on the line where K1ABC's record ends, and its ADDRESS
    // runs over that line's end, which its length counts. Its second record
    // is a duplicate, so the first reaches the new log through pairing.
    const std::string k1abc = qso("K1ABC", "115900");
    const std::string head = "<CALL:5>EI9WK<QSO_DATE:8>20240315<TIME_ON:6>120000 <ADDRESS:";
    const std::string tail = "Cape Town 8001<BAND:3>20M<MODE:3>SSB<EOR>";
    const std::string again =
        "<CALL:5>EI9WK<QSO_DATE:8>20240315<TIME_ON:6>120030<BAND:3>20M<MODE:3>SSB<EOR>";
    const std::vector<std::pair<const char*, std::string>> ends = {
        {"LF", "\n"}, {"CR LF", "\r\n"}, {"CR", "\r"}};
    for (const auto& [name, eol] : ends) {
        // The value is 12 Oak Street (13 characters), the line end, and Cape Town 8001 (14), so 27
        // and the line end: 28 for LF or CR, 29 for CR LF.
        const std::string length = std::to_string(27 + eol.size());
        const std::string ei9wk = head + length + ">12 Oak Street" + eol + tail;
        // The pair file puts @@ for a line end of one character as well, and the tag keeps the
        // length it had in the log.
        const std::string kept = head + length + ">12 Oak Street@@" + tail;
        host = {};
        // No line end stands between the first two records, so the second begins in the middle of
        // a line.
        ASSERT_EQ(run("<EOH>" + eol + k1abc + ei9wk + eol + again + eol).outcome,
                  Outcome::Completed);
        EXPECT_EQ(newLog(), kNewLogHeader + k1abc + "\r\n" + ei9wk + "\r\n") << name;
        EXPECT_EQ(pairs(), kPairHeader + crlf({"QSO1 " + kept, "DUPE " + again})) << name;
    }
}

TEST_F(RunTest, HeaderOnlyAndEmptyLogs) {
    // The header's tag is the last thing in the file, with no line end after it. All three outputs
    // are still made, each with its header alone.
    EXPECT_EQ(run("Header\r\n<EOH>").outcome, Outcome::Completed);
    EXPECT_EQ(newLog(), kNewLogHeader);
    EXPECT_EQ(pairs(), kPairHeader);
    EXPECT_EQ(synced(), kTimeSyncedHeader);
    EXPECT_EQ(host.messages.back().second.substr(0, 24), "0 duplicates were found.");

    // Three logs without a header's end: an empty one, one that starts with a record, and one
    // whose tag is broken by a line end, which does not count as the tag.
    for (const std::string bytes : {"", "<CALL:1>A<EOR>\r\n", "<CALL:1>A<EO\nH><EOR>"}) {
        // A folder of its own, since the fixture's already holds the files of the run above and
        // the listing must show that nothing was made.
        test::TempDir other;
        host = {};
        test::writeFile(other.file("x.adi"), bytes);
        kmv::Run r(host);
        EXPECT_EQ(r.start(other.file("x.adi")).outcome, Outcome::MissingHeader);
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0],
                  std::make_pair(MessageKind::Error, std::string(text::kMissingHeader)));
        EXPECT_EQ(other.list(), std::vector<std::string>{"x.adi"});
        EXPECT_FALSE(host.visible_);
        EXPECT_FALSE(host.breakEnabled_);
        // The run is refused before its first phase, so no status text was set at all.
        EXPECT_TRUE(host.statuses.empty());
    }
}

TEST_F(RunTest, AnEmptyPathTouchesNothing) {
    kmv::Run r(host);
    EXPECT_EQ(r.start("").outcome, Outcome::NoSource);
    EXPECT_EQ(host.messages.at(0),
              std::make_pair(MessageKind::Error, std::string(text::kNoSource)));
    // The text the host starts with: the refusal comes before the run touches the status, the
    // break button or the event loop.
    EXPECT_EQ(host.status_, "Version 1.02");
    EXPECT_FALSE(host.breakEnabled_);
    EXPECT_EQ(host.events, 0);
}

TEST_F(RunTest, ConfirmedStopInEachPhaseLeavesTheFilesAsFarAsWritten) {
    struct Case {
        const char* status;
        int nth;
        // `files` is what the stop leaves in the folder; `records`, `newLog` and `repeats` are the
        // contents of temp.zvk, the new log and temp1.zvk at that moment.
        std::vector<std::string> files;
        std::string records, newLog, repeats;
    };
    const std::vector<Case> cases = {
        // At the first completed record: the record file is created, empty.
        {"Unique calls analizing...", 1, {"contest.adi", "temp.zvk"}, "", "", ""},
        // After the split's first record went to the repeat file.
        {"Writing unique QSOs ...", 2, kOutputsAndWork, crlf({kA1, kB, kA2, kC}), kNewLogHeader,
         crlf({kA1})},
        // At the gathering of the first repeated call.
        {"Analizing multiple QSOs... [1/1]", 1, kOutputsAndWork, crlf({kA1, kB, kA2, kC}),
         kNewLogHeader + crlf({kB, kC}), crlf({kA1, kA2})},
    };
    for (const auto& c : cases) {
        // Files of a stopped run stay behind, so each case starts from an empty folder, or the
        // listing would show those of the case before.
        for (const auto& name : dir.list()) {
            std::filesystem::remove(dir.file(name));
        }
        host = {};
        breakAt(c.status, c.nth);
        EXPECT_EQ(run(kTypicalLog).outcome, Outcome::Stopped) << c.status;
        EXPECT_EQ(host.confirmations, 1);
        EXPECT_EQ(dir.list(), c.files) << c.status;
        EXPECT_EQ(recordFile(), c.records) << c.status;
        // More than the log and the record file means the split had begun, and the outputs exist
        // from then on. Pairing has written nothing in any of these cases, so the pair files hold
        // their headers alone.
        if (c.files.size() > 2) {
            EXPECT_EQ(newLog(), c.newLog) << c.status;
            EXPECT_EQ(repeatFile(), c.repeats) << c.status;
            EXPECT_EQ(pairs(), kPairHeader) << c.status;
            EXPECT_EQ(synced(), kTimeSyncedHeader) << c.status;
        }
        EXPECT_FALSE(host.visible_);
        EXPECT_FALSE(host.breakEnabled_);
        // A confirmed stop clears the status and shows no message, unlike a failure, which leaves
        // its phase on show.
        EXPECT_EQ(host.status_, "");
        EXPECT_TRUE(host.messages.empty());
    }
}

// Marking: a completed run writes every record in log order after pairing,
// the duplicate marked; a stop anywhere leaves the same files as an unmarked
// run, the new log as far as written.
TEST_F(RunTest, MarkedRunWritesEveryRecordInOrderAndStopsAnywhere) {
    // The mark goes in before the closing <EOR>, which is five characters long.
    const std::string markedA2 = qso("A", "120020").insert(kA2.size() - 5, kDupeMarkField);
    std::string header = kNewLogHeader;
    // The marked log differs from the plain one in the first line of its header; the rest after
    // the line end stays.
    header.replace(0, header.find('\r'), "New log with duplicates marked APP_KERMOVANTHILE_DUPE");
    struct Case {
        const char* stopAt;  // nullptr: not stopped
        int nth;
        std::string newLog;
    };
    // Until pairing is over the new log holds its header alone, as no record can be written in
    // order before all duplicates are known. At the second point of the marking phase the first
    // two records are in.
    const std::vector<Case> cases = {
        {nullptr, 0, header + crlf({kA1, kB, markedA2, kC})},
        {"Writing unique QSOs ...", 2, header},
        {"Analizing multiple QSOs... [1/1]", 1, header},
        {"Writing the new log with duplicates marked...", 2, header + crlf({kA1, kB})},
    };
    for (const auto& c : cases) {
        for (const auto& name : dir.list()) {
            std::filesystem::remove(dir.file(name));
        }
        host = {};
        host.rule.mark = true;
        if (c.stopAt != nullptr) {
            breakAt(c.stopAt, c.nth);
        }
        const RunResult result = run(kTypicalLog);
        const std::string what = c.stopAt != nullptr ? c.stopAt : "completed";
        EXPECT_EQ(result.outcome, c.stopAt != nullptr ? Outcome::Stopped : Outcome::Completed)
            << what;
        EXPECT_EQ(dir.list(), c.stopAt != nullptr ? kOutputsAndWork : kOutputs) << what;
        EXPECT_EQ(newLog(), c.newLog) << what;
        if (c.stopAt == nullptr) {
            EXPECT_EQ(pairs(), kPairHeader + crlf({"QSO1 " + kA1, "DUPE " + kA2}));
            // The marking phase too has to bring the progress to its end.
            EXPECT_EQ(host.position_, host.maximum_);
        }
    }
}

// Asks to stop just after the run read the window for a call, as a signal may
// come at any moment: the run is past that call's per-call poll point.
struct RequestAtTheCallsWork : test::RecordingHost {
    WindowSettings windowSettings() override {
        // Requests the stop from inside the run's own call for the settings, so the request falls
        // between two poll points.
        breakRequest = true;
        return settings;
    }
};

TEST_F(RunTest, ARequestAfterTheLastPollPointStillStopsTheRun) {
    RequestAtTheCallsWork late;
    // Both records belong to one call and there is no other, so no later call's poll point can
    // pick the request up; the run must still look once more before it reports completion.
    EXPECT_EQ(runWith(late, test::adifLog({kA1, qso("A", "130000")})).outcome, Outcome::Stopped);
    EXPECT_EQ(late.confirmations, 1);
    EXPECT_TRUE(late.messages.empty());
}

// One call so large that each step of its work (gathering its records,
// reading their fields, pairing, writing) spans many stop points.
class LargeCallTest : public RunTest {
  protected:
    // Large against kRecordsBetweenPoints, so that each step passes several points. At a minute
    // apart the records span about 69 days, which stays within 2024.
    static constexpr std::size_t kRecords = 100000;
    // A minute apart, so that with the default window every record is kept.
    static std::string largeCall() {
        std::vector<std::string> records;
        for (std::size_t i = 0; i < kRecords; ++i) {
            const test::Stamp at = test::stampIn2024(static_cast<long>(i) * 60);
            records.push_back(qso("A", at.time, "20M", "SSB", at.date));
        }
        return test::adifLog(records);
    }
};

TEST_F(LargeCallTest, TheHostIsHeardEveryFewThousandRecordsOfEachStep) {
    tuning.inlineOnly = true;  // every step on the run's thread, so the count is sure
    std::size_t pairingEvents = 0;
    host.onEvents = [&](test::RecordingHost& h) {
        pairingEvents += h.status_.starts_with(text::kPairing) ? 1 : 0;
    };
    EXPECT_EQ(run(largeCall()).outcome, Outcome::Completed);
    // Four steps, each with at least one point per kRecordsBetweenPoints records; the division
    // rounds down, so the bound is a lower one.
    EXPECT_GE(pairingEvents, 4 * (kRecords / kRecordsBetweenPoints));
}

TEST_F(LargeCallTest, AStopInsideTheCallEndsTheRunThere) {
    const std::string log = largeCall();
    // Inline and threaded runs wait in different ways, and a stop has to get through in both.
    for (const bool inlineOnly : {true, false}) {
        SCOPED_TRACE(inlineOnly ? "inline" : "threaded");
        tuning.inlineOnly = inlineOnly;
        // Asked as the call's work begins: it stops before anything of the
        // call is written.
        RequestAtTheCallsWork late;
        EXPECT_EQ(runWith(late, log).outcome, Outcome::Stopped);
        EXPECT_TRUE(late.messages.empty());
        // Not EXPECT_EQ, which on failure would print both texts, and the new log may run to
        // megabytes here.
        EXPECT_TRUE(newLog() == kNewLogHeader) << "records of the call were written";
        // Asked at a stop point deep in the call: the run ends at that point.
        for (const std::size_t at : {std::size_t{2}, std::size_t{40}, std::size_t{70}}) {
            host = {};
            std::size_t seen = 0;
            std::size_t afterRequest = 0;
            host.onEvents = [&](test::RecordingHost& h) {
                // Once the request is made, any further event would mean that the run went past
                // the point where it was asked to stop.
                if (h.breakRequest) {
                    ++afterRequest;
                } else if (h.status_.starts_with(text::kPairing) && ++seen == at) {
                    h.breakRequest = true;
                }
            };
            EXPECT_EQ(run(log).outcome, Outcome::Stopped) << at;
            EXPECT_EQ(afterRequest, 0u) << at;
            EXPECT_TRUE(host.messages.empty()) << at;
        }
    }
}

TEST_F(RunTest, DeclinedStopGoesOnAsIfNothingHappened) {
    for (const char* status : {"Unique calls analizing...", "Writing unique QSOs ...",
                               "Analizing multiple QSOs... [1/1]"}) {
        host = {};
        // The host says no to the stop question, so the run must go on and give the files of an
        // undisturbed run.
        host.answerStop = false;
        bool reEnabled = false;
        breakAt(status);
        auto breakHook = host.onEvents;
        host.onEvents = [&](test::RecordingHost& h) {
            if (h.confirmations == 1 && !reEnabled) {
                reEnabled = h.breakEnabled_ && !h.breakRequest;
            }
            breakHook(h);
        };
        EXPECT_EQ(run(kTypicalLog).outcome, Outcome::Completed) << status;
        // One question for one request: the refusal has to clear the request, or the next poll
        // point would ask again.
        EXPECT_EQ(host.confirmations, 1) << status;
        EXPECT_EQ(newLog(), kNewLogHeader + crlf({kB, kC, kA1})) << status;
        EXPECT_EQ(pairs(), kPairHeader + crlf({"QSO1 " + kA1, "DUPE " + kA2})) << status;
    }
}

// A user who looks at the files while the stop question is open sees every
// record written so far: at each poll point in turn, the folder holds then
// what the stop leaves once confirmed there.
TEST_F(RunTest, WhileTheStopQuestionIsOpenEverythingWrittenIsOnDisk) {
    using Folder = std::map<std::string, std::string>;
    // The folder's state as names and bytes, so that two moments can be compared whole.
    auto folder = [this] {
        Folder files;
        for (const auto& name : dir.list()) {
            files[name] = readFile(dir.file(name));
        }
        return files;
    };
    // Asks at every poll point and confirms at the n-th question.
    struct AskingHost : test::RecordingHost {
        std::function<Folder()> look;
        int stopAt = 0;
        Folder atQuestion;
        // Every poll point finds a request, so every one asks its question; the answer below is no
        // until the chosen one.
        bool breakRequested() override { return true; }
        bool confirmStop() override {
            // The recording host's version does the counting; its own answer is not used.
            test::RecordingHost::confirmStop();
            if (confirmations == stopAt) {
                // Looks at the files before answering, while the run still waits. A record held
                // back in a buffer would be missing here and appear once the stop closes the
                // files.
                atQuestion = look();
            }
            return confirmations == stopAt;
        }
    };
    // Two repeated calls, one with two duplicates, and a record without a call.
    const std::string log = crlf(
        {"<EOH>", kA1, kB, kA2, "<BAND:3>20M<EOR>", kC, qso("A", "120040"), qso("B", "120030")});
    // No end condition: each round stops one question later, until a run has fewer questions than
    // `stopAt` and completes.
    for (int stopAt = 1;; ++stopAt) {
        for (const auto& name : dir.list()) {
            std::filesystem::remove(dir.file(name));
        }
        // The local `log` hides the fixture's function, hence `this->`. The file is written here
        // because the run uses another host than the fixture's.
        test::writeFile(this->log(), log);
        AskingHost asking;
        asking.look = folder;
        asking.stopAt = stopAt;
        kmv::Run r(asking);
        if (r.start(this->log()).outcome != Outcome::Stopped) {
            // Past the last poll point: every one was tried.
            EXPECT_GT(stopAt, 12);
            break;
        }
        EXPECT_EQ(asking.atQuestion, folder()) << "at question " << stopAt;
    }
}

// A field that does not convert is named with its QSO's number in the log
// and its call, on a line after the message. The QSO is the third of its
// call, its call the second repeated one, and unique calls stand before it,
// so that its number is none of its other places.
TEST_F(RunTest, AFieldFailureSaysWhichFieldOfWhichQso) {
    auto w1aw = [](const std::string& fields) { return field("CALL", "W1AW") + fields + "<EOR>"; };
    const std::string date = field("QSO_DATE", "20240315");
    const std::string time = field("TIME_ON", "130010");
    const std::string bandMode = field("BAND", "20M") + field("MODE", "SSB");
    struct Case {
        std::string record;  // the seventh
        std::string message;
    };
    // The first cases fail in pairing, where the call is known, and the message ends with it. The
    // length text is shown in capitals, so z comes out as 'Z'. 2023 was no leap year, so 20230229
    // is read as three numbers but is no date, and both fields are named because the check is of
    // date and time together. In the last case the call itself cannot be read, so the message has
    // the QSO's number and no call.
    const std::vector<Case> cases = {
        {w1aw(date + time + "<BAND:X>20M" + field("MODE", "SSB")),
         "'X' is not a valid integer value\n(the BAND length of QSO 7, call W1AW)"},
        {w1aw(date + time + field("BAND", "20M") + "<MODE:Y>SSB"),
         "'Y' is not a valid integer value\n(the MODE length of QSO 7, call W1AW)"},
        {w1aw(date + "<TIME_ON:z>130010" + bandMode),
         "'Z' is not a valid integer value\n(the TIME_ON length of QSO 7, call W1AW)"},
        {w1aw(date + bandMode),
         "A QSO with 'W1AW' has no TIME_ON field\n(the TIME_ON of QSO 7, call W1AW)"},
        {w1aw(time + bandMode),
         "A QSO with 'W1AW' has no QSO_DATE field\n(the QSO_DATE of QSO 7, call W1AW)"},
        {w1aw(field("QSO_DATE", "20230229") + time + bandMode),
         "'2023-02-29 13:00:10' is not a valid date and time\n"
         "(the QSO_DATE and TIME_ON of QSO 7, call W1AW)"},
        {"<CALL:Q>W1AW" + date + time + bandMode + "<EOR>",
         "'Q' is not a valid integer value\n(the CALL length of QSO 7)"},
    };
    for (const Case& c : cases) {
        // The seventh record is the third of W1AW. B is the first call to repeat, at the fourth
        // record, and W1AW the second, at the sixth, so 7 can come from the place in the log
        // alone.
        const RunResult result = run(test::adifLog(
            {qso("B", "120000"), qso("U1", "120005"), qso("W1AW", "120010"), qso("B", "120020"),
             qso("U2", "120025"), qso("W1AW", "130000"), c.record}));
        EXPECT_EQ(result.outcome, Outcome::Failed) << c.record;
        EXPECT_EQ(result.message, c.message) << c.record;
    }
}

TEST_F(RunTest, FailureInEachPhaseIsReportedAndLeavesItsFiles) {
    const std::string badCall = "<CALL:6:>ABCDEF<EOR>";  // no type after the second colon
    // A day that does not exist. It is the second record of A, so that A is a repeated call and
    // its date gets read in pairing.
    const std::string badDate = qso("A", "120000", "20M", "SSB", "20230229");
    struct Case {
        const char* what;
        std::string log;
        // Changes the folder before the run; nullptr leaves the function empty, which is checked
        // before the call.
        std::function<void(test::TempDir&)> prepare;
        std::string message;  // with {dir} for the folder
        std::string status;
        std::vector<std::string> files;
    };
    // One failure for each phase. For the split a folder takes the new log's name, so the file
    // cannot be created there.
    const std::vector<Case> cases = {
        {"census",
         test::adifLog({kA1, badCall, kB}),
         nullptr,
         "'6:' is not a valid integer value\n(the CALL length of QSO 2)",
         "Unique calls analizing...",
         {"contest.adi", "temp.zvk"}},
        {"split", kTypicalLog,
         [](test::TempDir& d) { std::filesystem::create_directory(d.file("contest_new.adi")); },
         "Cannot create \"{dir}contest_new.adi\": Is a directory", "Writing unique QSOs ...",
         kOutputsAndWork},
        {"pairing", test::adifLog({kA1, kB, badDate}), nullptr,
         "'2023-02-29 12:00:00' is not a valid date and time\n"
         "(the QSO_DATE and TIME_ON of QSO 3, call A)",
         "Analizing multiple QSOs... [1/1]", kOutputsAndWork},
    };
    for (const auto& c : cases) {
        for (const auto& name : dir.list()) {
            std::filesystem::remove_all(dir.file(name));
        }
        host = {};
        if (c.prepare) {
            c.prepare(dir);
        }
        EXPECT_EQ(run(c.log).outcome, Outcome::Failed) << c.what;
        std::string message = c.message;
        if (const auto at = message.find("{dir}"); at != std::string::npos) {
            // The folder with its separator, as the run forms paths.
            message = message.substr(0, at) + dir.file("") + message.substr(at + 5);
        }
        ASSERT_EQ(host.messages.size(), 1u) << c.what;
        EXPECT_EQ(host.messages[0], std::make_pair(MessageKind::Failure, message)) << c.what;
        EXPECT_EQ(host.status_, c.status) << c.what;
        // After a failure the break button, the progress and the phase's status stay as they were,
        // where a stop or a completed run puts them back.
        EXPECT_TRUE(host.breakEnabled_) << c.what;
        EXPECT_TRUE(host.visible_) << c.what;
        EXPECT_EQ(dir.list(), c.files) << c.what;
    }
    // The census failed after its record went to the record file.
    for (const auto& name : dir.list()) {
        std::filesystem::remove_all(dir.file(name));
    }
    host = {};
    run(test::adifLog({kA1, badCall, kB}));
    // The failing record was written before its call was read, and the one after it was not
    // reached.
    EXPECT_EQ(recordFile(), crlf({kA1, badCall}));
}

TEST_F(RunTest, AWorkFileChangedFromOutsideEndsTheRun) {
    // The work files are read back by the lengths written; a file changed
    // between its writing and its reading must not pass as the search's own.
    // Each call is a pairing batch of its own here, so the repeat file is read
    // again after the first call's turn.
    const std::string log = test::adifLog({kA1, kB, kA2, qso("C", "120030"), qso("C", "120040")});
    struct Case {
        const char* what;
        const char* file;
        const char* when;  // the status at whose first pending-events point it changes
        std::function<std::string(std::string)> change;
    };
    // The changes to temp.zvk come when the census has written it and the split is about to read
    // it; those to temp1.zvk when the split is done and pairing begins. Some make the file longer,
    // some shorter. An added empty line holds no record and still has to count as a change.
    const std::vector<Case> cases = {
        {"a record appended", "temp.zvk", "Writing unique QSOs ...",
         [](std::string s) { return s + kC + "\r\n"; }},
        {"an empty line appended", "temp.zvk", "Writing unique QSOs ...",
         [](std::string s) { return s + "\r\n"; }},
        {"the last record cut short", "temp.zvk", "Writing unique QSOs ...",
         [](std::string s) { return s.substr(0, s.size() - 4); }},
        {"a record made longer", "temp.zvk", "Writing unique QSOs ...",
         [](std::string s) { return s.substr(0, 3) + "X" + s.substr(3); }},
        {"a line end dropped", "temp.zvk", "Writing unique QSOs ...",
         [](std::string s) { return s.erase(s.find("\r\n"), 2); }},
        {"a record appended", "temp1.zvk", "Analizing multiple QSOs... [1/2]",
         [](std::string s) { return s + kA1 + "\r\n"; }},
        {"the last record cut short", "temp1.zvk", "Analizing multiple QSOs... [1/2]",
         [](std::string s) { return s.substr(0, s.size() - 4); }},
        {"a record made shorter", "temp1.zvk", "Analizing multiple QSOs... [1/2]",
         [](std::string s) { return s.erase(3, 1); }},
    };
    for (const auto& c : cases) {
        for (const auto& name : dir.list()) {
            std::filesystem::remove_all(dir.file(name));
        }
        host = {};
        const std::string path = dir.file(c.file);
        // `done` keeps the change to one time; without it each later event with the same status
        // would alter the file again. `path` is copied into the hook, while `c` is a reference
        // that outlives the run.
        host.onEvents = [&c, path, done = false](test::RecordingHost& h) mutable {
            if (!done && h.status_ == c.when) {
                test::writeFile(path, c.change(readFile(path)));
                done = true;
            }
        };
        test::writeFile(this->log(), log);
        // A budget of one byte, given here directly because the run is not made by runWith().
        kmv::Run r(host, RunTuning{.pairingBatchBytes = 1});
        EXPECT_EQ(r.start(this->log()).outcome, Outcome::Failed) << c.file << ": " << c.what;
        ASSERT_EQ(host.messages.size(), 1u) << c.file << ": " << c.what;
        EXPECT_EQ(host.messages[0].second,
                  "The work file \"" + path + "\" changed while the search was running")
            << c.file << ": " << c.what;
    }
}

TEST_F(RunTest, AMissingLogFailsBeforeAnythingChanges) {
    kmv::Run r(host);
    const RunResult result = r.start(dir.file("none.adi"));
    EXPECT_EQ(result.outcome, Outcome::Failed);
    // The reason after the colon is the system's own wording, so it is taken from a helper and not
    // spelled out.
    EXPECT_EQ(result.message,
              "Cannot open \"" + dir.file("none.adi") + "\": " + test::missingFileReason());
    EXPECT_FALSE(host.breakEnabled_);
    EXPECT_FALSE(host.visible_);
    // The log is opened before anything of the host is set, so the starting text is still there,
    // and no work file was made.
    EXPECT_EQ(host.status_, "Version 1.02");
    EXPECT_TRUE(dir.list().empty());
}

TEST_F(RunTest, RefusesALogThatItsOwnFilesWouldReplace) {
    // A log named like a work file, and one that is a link to an output name.
    test::writeFile(dir.file("temp.zvk"), kTypicalLog);
    test::writeFile(dir.file("real.adi"), kTypicalLog);
    try {
        // A chain of links: contest.adi leads to contest_dupe.adi, which leads to real.adi. The
        // output name for contest.adi is thus the log itself by another way, and creating it would
        // empty the log.
        std::filesystem::create_symlink("real.adi", dir.file("contest_dupe.adi"));
        std::filesystem::create_symlink("contest_dupe.adi", dir.file("contest.adi"));
    } catch (const std::filesystem::filesystem_error& e) {
        // Windows makes links only with a privilege or in developer mode.
        GTEST_SKIP() << "no symbolic links here: " << e.what();
    }
    // The first clashes by its plain name, the second through the links, so comparing paths as
    // text would catch one of them and miss the other.
    for (const auto& name : {"temp.zvk", "contest.adi"}) {
        host = {};
        kmv::Run r(host);
        const RunResult result = r.start(dir.file(name));
        EXPECT_EQ(result.outcome, Outcome::Failed) << name;
        EXPECT_NE(result.message.find("would be overwritten"), std::string::npos) << name;
        EXPECT_EQ(host.messages.at(0).first, MessageKind::Failure);
        EXPECT_EQ(dir.list(), (std::vector<std::string>{"contest.adi", "contest_dupe.adi",
                                                        "real.adi", "temp.zvk"}));
        // The contents matter as much as the listing: a file emptied before the refusal would
        // still be listed.
        EXPECT_EQ(readFile(dir.file("real.adi")), kTypicalLog);
        EXPECT_EQ(readFile(dir.file("temp.zvk")), kTypicalLog);
    }
}

TEST_F(RunTest, ProgressFollowsLinesThenCallsThenRepeatedCalls) {
    std::vector<std::pair<std::string, std::int64_t>> maxima;
    host.onEvents = [&](test::RecordingHost& h) {
        // The maximum each phase works with, as seen at its last event.
        if (maxima.empty() || maxima.back().first != h.status_) {
            maxima.emplace_back(h.status_, h.maximum_);
        }
        maxima.back().second = h.maximum_;
    };
    run(kTypicalLog);
    // The log has 6 lines, counting the header's two. The split's 2 fits B and C, the calls worked
    // once, and pairing's 1 is A. The first entry shows that events are handled before the first
    // phase sets its status.
    EXPECT_EQ(maxima, (std::vector<std::pair<std::string, std::int64_t>>{
                          {"Version 1.02", 6},
                          {"Unique calls analizing...", 6},
                          {"Writing unique QSOs ...", 2},
                          {"Analizing multiple QSOs... [1/1]", 1}}));
}

}  // namespace
}  // namespace kmv
