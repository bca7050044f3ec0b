// Hostile logs end to end with the command-line program: odd bytes, odd line
// ends, huge lines and lengths. Each run ends with the outcome the rules
// give, leaves the log as it was, and keeps its memory within a small
// multiple of the log's size.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/cli_runner.h"
#include "support/test_util.h"

namespace kmv {
namespace {

namespace fs = std::filesystem;

// Appended piece by piece: g++ 12 warns falsely on "literal" + string.
std::string qso(const std::string& call, const std::string& time, const std::string& extra = "") {
    // The length comes from call.size(), which counts bytes, so a call holding NUL bytes keeps a
    // matching tag: "A\0B" gives <CALL:3>. Date, band and mode are the same in every record, so
    // two records built here for one call differ in nothing but the time and the extra fields.
    std::string out = "<CALL:";
    out += std::to_string(call.size());
    out += ">";
    out += call;
    out += "<QSO_DATE:8>20240315<TIME_ON:6>";
    out += time;
    out += "<BAND:3>20M<MODE:3>SSB";
    out += extra;
    out += "<EOR>";
    return out;
}

// The calls repeat after the first round, and the later records carry a time ten seconds on. With
// 100000 records and 50000 calls, record 0 and record 50000 are both K100000, at 12:00:00 and
// 12:00:10, which gives the 50000 duplicates the case expects. No line end stands between the
// records.
std::string manyOnOneLine(int count, int calls) {
    std::string log = test::kHeader;
    for (int i = 0; i < count; ++i) {
        std::string call = "K";
        // Starting at 100000 keeps the number at six digits, so these calls all have the same
        // length.
        call += std::to_string(100000 + i % calls);
        log += qso(call, i < calls ? "120000" : "120010");
    }
    return log + "\r\n";
}

// The length in the tag is written by hand and must equal the count of 'n'. Two such records share
// the line, so the log comes to a little over 20 MB.
std::string tenMegabyteLine() {
    const std::string notes(10'000'000, 'n');
    const std::string extra = "<NOTES:10000000>" + notes;
    return test::kHeader + qso("G4ABC", "120000", extra) + qso("G4ABC", "120030", extra) + "\r\n";
}

// A value of a million lines, each line end kept as it was.
std::string millionLineValue() {
    // The value is nothing but LF, and the log brings its own header so that no CR appears
    // anywhere in it.
    const std::string notes = "<NOTES:1000000>" + std::string(1'000'000, '\n');
    return "<EOH>\n" + qso("G4ABC", "120000", notes) + "\n" + qso("G4ABC", "120030", notes) + "\n";
}

TEST(Hostile, LogsEndAsTheRulesSay) {
    struct Case {
        const char* what;
        std::string log;  // "@" and a name: a big log, made when its turn comes
        int exitCode;
        std::string outStart;  // the summary's first line, or the message
    };
    const std::string& h = test::kHeader;
    // Values with NUL bytes are built with an explicit length, since a plain literal would end at
    // the first NUL. Several cases come in pairs around a limit: a TIME_ON length of 2147483647 is
    // accepted, one more fails. A bad length also counts differently by place: negative ones pass
    // on a call worked once, while a negative band length on a repeated call ends the run.
    const std::vector<Case> cases = {
        {"an empty file", "", 3, "<EOH> not found - no valid ADIF file!"},
        {"a header only", "header\r\n<EOH>\r\n", 0, "0 duplicates were found."},
        {"NUL bytes in values and calls",
         h + qso(std::string("A\0B", 3), "120000", std::string("<NOTES:3>\0\0\0", 12)) + "\r\n" +
             qso(std::string("A\0B", 3), "120010") + "\r\n",
         0, "1 duplicates were found."},
        {"Ctrl-Z ends the log",
         h + qso("W1AW", "120000") + "\r\n\x1a" + qso("W1AW", "120010") + "\r\n", 0,
         "0 duplicates were found."},
        {"runs of lone CR and LF",
         "\r\r\n\n<EOH>\r\r\r\n\n\n" + qso("W1AW", "120000") + "\r\r\r\n\n\r" +
             qso("W1AW", "120010") + "\n\n\n",
         0, "1 duplicates were found."},
        {"a line of 10 MB", "@10MB", 0, "1 duplicates were found."},
        {"a value of a million lines", "@1M-lines", 0, "1 duplicates were found."},
        {"100,000 records on one line", "@100k", 0, "50000 duplicates were found."},
        {"tags with lengths of 2^31 and more",
         h + qso("DL1AB", "120000", "<NOTES:2147483648>x<CMT:99999999999999999999999>y") + "\r\n" +
             qso("DL1AB", "120010", "<NOTES:4294967296>z") + "\r\n",
         0, "1 duplicates were found."},
        {"a TIME_ON length past 2^31 fails, quoting its digits",
         h + qso("DL1AB", "120000") + "\r\n<CALL:5>DL1AB<QSO_DATE:8>20240315<TIME_ON:2147483648>" +
             "120010<BAND:3>20M<MODE:3>SSB<EOR>\r\n",
         1, "'2147483648' is not a valid integer value"},
        {"a TIME_ON length of 2^31 - 1 takes the rest of the record",
         h + qso("DL1AB", "120000") +
             "\r\n<CALL:5:S>DL1AB<QSO_DATE:8>20240315<TIME_ON:2147483647:T>" +
             "120010<BAND:3>20M<MODE:3>SSB<EOR>\r\n",
         0, "1 duplicates were found."},
        {"a CALL length of a million digits, all but one of them leading zeros",
         h + qso("DL1AB", "120000") + "\r\n<CALL:" + std::string(1000000, '0') +
             "5:S>DL1AB<QSO_DATE:8>20240315<TIME_ON:6>120010<BAND:3>20M<MODE:3>SSB<EOR>\r\n",
         0, "1 duplicates were found."},
        {"negative lengths on a call worked once",
         h + "<CALL:-1>X<NOTES:-5>abc<QSO_DATE:8>20240315<EOR>\r\n", 0, "0 duplicates were found."},
        {"a negative band length on a repeated call",
         h + qso("DL1AB", "120000") + "\r\n" +
             "<CALL:5>DL1AB<QSO_DATE:8>20240315<TIME_ON:6>120010<BAND:-3>20M<EOR>\r\n",
         1, "'-' is not a valid integer value"},
        {"lengths running past the end of the record",
         h + qso("DL1AB", "120000", "<NOTES:500>short") + "\r\n" +
             qso("DL1AB", "120010", "<NOTES:500>short") + "\r\n<CALL:9>AB<EOR>\r\n",
         0, "1 duplicates were found."},
        {"non-ASCII and invalid UTF-8",
         h + qso("DL\xc3\xa9", "120000", "<NAME:4>J\xc3\xb6rg") + "\r\n" +
             qso("dl\xc3\xa9", "120010") + "\r\n" + qso("\xff\xfe\x80", "120000") + "\r\n" +
             qso("\xff\xfe\x80", "120010") + "\r\n",
         0, "2 duplicates were found."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, so files written by one run can't be taken for another's.
        test::TempDir dir;
        const std::string log = dir.file("log.adi");
        {
            // This process holds no big log while the run goes on: a forked
            // child starts with its parent's memory, which would count in
            // the child's peak.
            std::string bytes = c.log == "@10MB"       ? tenMegabyteLine()
                                : c.log == "@100k"     ? manyOnOneLine(100000, 50000)
                                : c.log == "@1M-lines" ? millionLineValue()
                                                       : c.log;
            test::writeFile(log, bytes);
        }
        [[maybe_unused]] const std::size_t size = fs::file_size(log);
        // Only the hash is held during the run; the bytes read for it are gone before the program
        // starts, for the same reason as above.
        const std::size_t hash = std::hash<std::string>{}(test::readFile(log));
        const test::CliResult r = test::runCli({"--quiet", log});
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        // A successful run is judged by its standard output, a failed one by its error text.
        const std::string& shown = c.exitCode == 0 ? r.out : r.err;
        EXPECT_NE(shown.find(c.outStart), std::string::npos) << shown;
        EXPECT_EQ(std::hash<std::string>{}(test::readFile(log)), hash);
        // The working files are checked for after a success only; a failed run is not held to
        // this.
        if (c.exitCode == 0) {
            EXPECT_FALSE(fs::exists(dir.file("temp.zvk")));
            EXPECT_FALSE(fs::exists(dir.file("temp1.zvk")));
        }
#if !defined(KMV_TEST_SANITIZED)
        // In KB: six times the log plus a fixed 48 MB, which is all an empty log gets. A log of
        // 20,000,000 bytes may use 117187 + 49152 = 166339 KB.
        const long bound = static_cast<long>(6 * size / 1024) + 48 * 1024;
        EXPECT_LE(r.maxRssKb, bound) << "peak memory in KB for a log of " << size;
#endif
    }
}

TEST(Hostile, HeaderOnlyLogGivesBareOutputs) {
    test::TempDir dir;
    test::writeFile(dir.file("log.adi"), "<EOH>");
    ASSERT_EQ(test::runCli({"--quiet", dir.file("log.adi")}).exitCode, 0);
    EXPECT_EQ(test::readFile(dir.file("log_new.adi")), test::kNewLogHeader);
    // The whole folder is compared, so a leftover working file would fail here too.
    EXPECT_EQ(dir.list(),
              (std::vector<std::string>{"log.adi", "log_dupe.adi", "log_dupe_with_change_time.adi",
                                        "log_new.adi"}));
}

}  // namespace
}  // namespace kmv
