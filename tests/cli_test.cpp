// The command-line program as a user runs it: exit codes, standard output
// and standard error, files beside the log.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/cli_runner.h"
#include "support/test_util.h"

namespace kmv {
namespace {

// Runs one case of a table: checks the exit code and a text that standard
// error must hold, which every table has, and gives the result for the
// case's own checks, with the arguments as one text for their messages.
struct CaseRun {
    test::CliResult result;
    std::string args;
};
// The checks are EXPECT, not ASSERT, so a failed case still returns its result and the rest of the
// table runs. An empty errHas is found in any text, so such a case checks nothing about standard
// error here.
CaseRun runCase(const std::vector<std::string>& args, int exitCode, std::string_view errHas) {
    CaseRun run{test::runCli(args), {}};
    for (const std::string& a : args) {
        run.args += a + " ";
    }
    EXPECT_EQ(run.result.exitCode, exitCode) << run.args << run.result.err;
    EXPECT_NE(run.result.err.find(errHas), std::string::npos) << run.args << run.result.err;
    return run;
}

TEST(Cli, ExitCodesAndOutputs) {
    test::TempDir dir;
    const std::string log = dir.file("log.adi");
    // The two QSOs are exactly 60 s apart. A gap must be smaller than the window to count, so the
    // default of 60 s finds no duplicate and 61 s finds one.
    test::writeFile(log,
                    test::adifLog({
                        "<CALL:1>A<QSO_DATE:8>20240315<TIME_ON:6>120000<BAND:3>20M<MODE:3>SSB<EOR>",
                        "<CALL:1>A<QSO_DATE:8>20240315<TIME_ON:6>120100<BAND:3>20M<MODE:3>SSB<EOR>",
                    }));
    const std::string noHeader = dir.file("x.adi");
    test::writeFile(noHeader, "<CALL:1>A<EOR>\r\n");
    const std::string summary0 = "0 duplicates were found.\nDUPE QSOs are saved in " +
                                 dir.file("log_dupe.adi") + " file.\nValid QSOs are saved in " +
                                 dir.file("log_new.adi") + " file.\n";
    std::string summary1 = summary0;
    // Both counts have one digit, so changing the first character is enough to turn the summary
    // for 0 duplicates into the one for 1.
    summary1[0] = '1';
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string out;
        std::string errHas;
        bool errWhole = false;  // errHas is all of standard error
    };
    // The table covers both spellings of an option's value, options before and after the log, and
    // a hexadecimal number: 0x3D is 61. With --seconds=0 and --no-limit together the limit is
    // dropped, since a window of 0 s could not reach the QSO 60 s away. The failing cases expect
    // an empty standard output, and their exit codes tell a file error (1), wrong usage (2) and a
    // missing header (3) apart.
    const std::vector<Case> cases = {
        {{log}, 0, summary0, ""},
        {{"--quiet", log, "--seconds", "61"}, 0, summary1, ""},
        {{"--seconds=0", "--no-limit", log}, 0, summary1, ""},
        {{"--seconds", "0x3D", log}, 0, summary1, ""},
        {{dir.file("none.adi")}, 1, "", "No such file or directory"},
        {{}, 2, "", "Usage:"},
        {{log, log}, 2, "", "Usage:"},
        {{"--seconds", "90001", log}, 2, "", "Usage:"},
        {{"--seconds", "-1", log}, 2, "", "Usage:"},
        {{"--seconds", "1.5", log}, 2, "", "Usage:"},
        {{"--seconds"}, 2, "", "Usage:"},
        {{"--colour", log}, 2, "", "unknown option"},
        {{noHeader}, 3, "", "kermovanthile-cli: <EOH> not found - no valid ADIF file!\n", true},
        {{"--version"}, 0, "kermovanthile-cli 1.0.2\n", ""},
    };
    for (const auto& c : cases) {
        const auto [r, args] = runCase(c.args, c.exitCode, c.errHas);
        EXPECT_EQ(r.out, c.out) << args;
        if (c.errWhole) {
            EXPECT_EQ(r.err, c.errHas) << args;
        }
    }
    // Kept out of the table because only a part of the help text is compared, while the table
    // compares standard output whole.
    const test::CliResult help = test::runCli({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("Usage: kermovanthile-cli"), std::string::npos);
    // A log without a header leaves nothing beside it.
    EXPECT_EQ(dir.list(),
              (std::vector<std::string>{"log.adi", "log_dupe.adi", "log_dupe_with_change_time.adi",
                                        "log_new.adi", "x.adi"}));
}

// --mark: every QSO in log order, the duplicate marked before its tag; the
// pair file as without it.
TEST(Cli, MarkKeepsEveryQsoAndMarksTheDuplicates) {
    // The third QSO repeats the first 40 s later, inside the default 60 s. Its lower-case end tag
    // and the text after it show whether marking keeps the record's own spelling and trailing
    // text.
    const std::vector<std::string> records = {
        "<CALL:1>A<QSO_DATE:8>20240315<TIME_ON:6>120000<BAND:3>20M<MODE:3>SSB<EOR>",
        "<CALL:1>B<QSO_DATE:8>20240315<TIME_ON:6>120030<BAND:3>20M<MODE:3>SSB<EOR>",
        "<CALL:1>A<QSO_DATE:8>20240315<TIME_ON:6>120040<BAND:3>20M<MODE:3>SSB<eor> end",
    };
    // The output names come from the log's name, so the runs with and without --mark need a folder
    // each; in one folder the second would overwrite the first one's files.
    test::TempDir marked;
    test::TempDir plain;
    for (const test::TempDir* dir : {&marked, &plain}) {
        test::writeFile(dir->file("log.adi"), test::adifLog(records));
    }
    const test::CliResult r = test::runCli({"--mark", "--quiet", marked.file("log.adi")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The first line of the summary is 25 characters long with its line break. The lines after it
    // hold the folder's path and are left out of the comparison.
    EXPECT_EQ(r.out.substr(0, 25), "1 duplicates were found.\n");
    EXPECT_EQ(test::runCli({"--quiet", plain.file("log.adi")}).exitCode, 0);
    const std::string header =
        "New log with duplicates marked APP_KERMOVANTHILE_DUPE\r\n"
        "<PROGRAMID:24>Kermovanthile Velmorasti\r\n<EOH>\r\n";
    // Compares the whole file, so a lost QSO, a changed order or an altered byte fails. The new
    // field goes in just before the end tag, and both the lower-case tag and the text behind it
    // stay.
    EXPECT_EQ(test::readFile(marked.file("log_new.adi")),
              header + records[0] + "\r\n" + records[1] + "\r\n" +
                  "<CALL:1>A<QSO_DATE:8>20240315<TIME_ON:6>120040<BAND:3>20M<MODE:3>SSB"
                  "<APP_KERMOVANTHILE_DUPE:1>Y<eor> end\r\n");
    for (const char* name : {"log_dupe.adi", "log_dupe_with_change_time.adi"}) {
        EXPECT_EQ(test::readFile(marked.file(name)), test::readFile(plain.file(name))) << name;
    }
    EXPECT_NE(test::runCli({"--help"}).out.find("--mark"), std::string::npos);
    // The preview writes no new log: marking changes nothing there but the
    // line that names the options.
    std::string previewed = test::runCli({"--preview", "--mark", plain.file("log.adi")}).out;
    const std::string named = "Match options:             mark\n";
    // Must stop the test here: with the line missing, find gives npos, and erase throws when told
    // to start there.
    ASSERT_NE(previewed.find(named), std::string::npos) << previewed;
    previewed.erase(previewed.find(named), named.size());
    // With that one line taken out the two previews must agree byte for byte, so the counts cannot
    // depend on --mark.
    EXPECT_EQ(previewed, test::runCli({"--preview", plain.file("log.adi")}).out);
}

// --keep-confirmations: the kept QSO takes the removed copy's LoTW status
// and date; the report and the JSON preview list the change.
TEST(Cli, KeepConfirmationsRewritesTheKeptQsoAndListsTheChange) {
    test::TempDir dir;
    // The copies are 40 s apart, so the second is removed as a duplicate. It alone holds the
    // confirmation, which would be lost with it if nothing were carried over to the first.
    test::writeFile(dir.file("log.adi"),
                    test::adifLog({
                        "<CALL:1>A<QSO_DATE:8>20240315<TIME_ON:6>120000<BAND:3>20M<MODE:3>SSB"
                        "<LOTW_QSL_RCVD:1>N<EOR>",
                        "<CALL:1>A<QSO_DATE:8>20240315<TIME_ON:6>120040<BAND:3>20M<MODE:3>SSB"
                        "<LOTW_QSL_RCVD:1>Y<LOTW_QSLRDATE:8>20240401<EOR>",
                    }));
    const test::CliResult r = test::runCli(
        {"--keep-confirmations", "--quiet", "--report", dir.file("r.html"), dir.file("log.adi")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The first QSO had status N and no date, so finding both fields here means that one was
    // rewritten and the other added.
    EXPECT_NE(test::readFile(dir.file("log_new.adi"))
                  .find("<LOTW_QSL_RCVD:1>Y<LOTW_QSLRDATE:8>20240401<EOR>\r\n"),
              std::string::npos);
    // The pair file must still show the kept QSO as it was logged, with N, so the change is made
    // for the new log only.
    EXPECT_NE(test::readFile(dir.file("log_dupe.adi")).find("<LOTW_QSL_RCVD:1>N<EOR>"),
              std::string::npos);
    EXPECT_NE(test::readFile(dir.file("r.html"))
                  .find("<td class=\"n\">1</td><td>LOTW_QSL_RCVD</td><td>N</td><td>Y</td><td "
                        "class=\"n\">2</td>"),
              std::string::npos);
    const std::string json =
        test::runCli({"--preview", "--json", "--keep-confirmations", dir.file("log.adi")}).out;
    // Two fields change on the one kept QSO, the status and the date, so the total counts fields
    // and not QSOs. The search has already run in this folder but left the log alone, so the
    // preview finds the same changes again.
    EXPECT_NE(json.find("\"confirmationsTotal\": 2"), std::string::npos) << json;
    EXPECT_NE(test::runCli({"--help"}).out.find("--keep-confirmations"), std::string::npos);
}

}  // namespace
}  // namespace kmv

namespace kmv {
namespace {

// A preview prints each window's outcome and leaves the folder as it was.
TEST(Cli, PreviewPrintsTheTableAndWritesNothing) {
    test::TempDir dir;
    const std::string log = dir.file("log.adi");
    // The A pair differs in the case of call and band, which must not keep the two apart. The B
    // pair is 86400 s apart and its second BAND length cannot be read, so that QSO fails only once
    // a window is wide enough to need its band.
    test::writeFile(log,
                    test::adifLog({
                        "<CALL:1>A<QSO_DATE:8>20240315<TIME_ON:6>120000<BAND:3>20M<MODE:2>CW<EOR>",
                        "<CALL:1>a<QSO_DATE:8>20240315<TIME_ON:6>120030<BAND:3>20m<MODE:2>CW<EOR>",
                        "<CALL:1>B<QSO_DATE:8>20240315<TIME_ON:6>120000<BAND:3>20M<MODE:2>CW<EOR>",
                        "<CALL:1>B<QSO_DATE:8>20240316<TIME_ON:6>120000<BAND:X>20M<MODE:2>CW<EOR>",
                    }));
    const std::string badCall = dir.file("call.adi");
    // Here the CALL length itself is unreadable. Unlike a bad BAND length, which fails single
    // rows, this ends the preview with exit code 1 and no table.
    test::writeFile(badCall, test::adifLog({"<CALL:Q>A<EOR>"}));
    const std::string noHeader = dir.file("x.adi");
    test::writeFile(noHeader, "<CALL:1>A<EOR>\r\n");
    // An empty outHas means that standard output must be empty, not that it goes unchecked.
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::vector<std::string> outHas;
        std::string errHas;
    };
    // A's gap of 30 s is not below 30, so that row shows 0 and the 60 s row 1. B's gap of 86400 s
    // is likewise outside the 86400 s window, which still gives 1, while 90000 s reaches the bad
    // BAND and fails. The gap table includes its upper bounds and counts QSOs, not pairs, so both
    // of A's stand under 1 min. A window that fails is a result to print, so the exit code stays 0
    // even when it is the chosen one. A chosen 61 s gets its own row after 60 s.
    const std::vector<Case> cases = {
        {{"--preview", log},
         0,
         {"QSOs read:                 4\n", "Distinct calls:            2\n",
          "Calls seen more than once: 2\n", "      30 s  0\n", "*     60 s  1\n", "   86400 s  1\n",
          "   90000 s  fails: 'X' is not a valid integer value\n"
          "                   (the BAND length of QSO 4, call B)\n",
          // A's two QSOs are 30 s apart; B's second is unreadable, which
          // leaves its first with no QSO to measure from.
          "* the chosen setting\n\n"
          "Gap to the nearest QSO of the same call, band and mode:\n"
          "      <= 10 s  0\n",
          "\n     <= 1 min  2  " + std::string(40, '#') + "\n     <= 5 min  0\n",
          "  <= 365 days  0\n"
          "   > 365 days  0\n"
          "Unreadable (time, band or mode does not convert): 1\n"},
         ""},
        {{"--preview", "--seconds", "61", log}, 0, {"      60 s  1\n*     61 s  1\n"}, ""},
        {{"--no-limit", "--preview", log}, 0, {"      60 s  1\n", "* no limit  fails: "}, ""},
        {{"--preview", "--json", "--seconds", "0", log},
         0,
         {"\"chosen\": {\"seconds\": 0}, \"windows\": [{\"seconds\": 0, \"duplicates\": 0}, ",
          "{\"seconds\": 86400, \"duplicates\": 1}, {\"seconds\": 90000, \"failure\": \"'X' is "
          "not a valid integer value\\n(the BAND length of QSO 4, call B)\"}",
          "{\"seconds\": null, \"failure\": ",
          "\"gaps\": [{\"upToSeconds\": 10, \"qsos\": 0}, {\"upToSeconds\": 60, \"qsos\": 2}, "
          "{\"upToSeconds\": 300, \"qsos\": 0}, ",
          "{\"upToSeconds\": 31536000, \"qsos\": 0}, {\"upToSeconds\": null, \"qsos\": 0}], "
          "\"unreadable\": 1}\n"},
         ""},
        {{"--json", log}, 2, {}, "--json goes with --preview"},
        {{"--preview", badCall}, 1, {}, "(the CALL length of QSO 1)"},
        {{"--preview", dir.file("none.adi")}, 1, {}, "No such file or directory"},
        {{"--preview", "--json", noHeader}, 3, {}, "<EOH> not found"},
    };
    for (const auto& c : cases) {
        const auto [r, args] = runCase(c.args, c.exitCode, c.errHas);
        for (const std::string& has : c.outHas) {
            EXPECT_NE(r.out.find(has), std::string::npos) << args << "\n" << r.out;
        }
        if (c.outHas.empty()) {
            EXPECT_EQ(r.out, "") << args;
        }
    }
    // Checked once after the whole table, so a file left by any of the runs, failed ones included,
    // would show up here.
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"call.adi", "log.adi", "x.adi"}));
}

// JSON strings stay valid whatever the log holds: quotes, backslashes and
// control bytes escaped, bytes that are not UTF-8 shown as U+FFFD.
TEST(Cli, PreviewJsonEscapesTheLogsText) {
    test::TempDir dir;
    // Six bytes, as the CALL:6 below says: the last letter takes two of them in UTF-8.
    const std::string call = "\"\\\x01\xff\xc3\xa9";  // ", \, ^A, a stray byte, é
    // A quote and a backslash in the file name put the log's path through the same escaping as its
    // contents. This needs a file system that allows both in names.
    const std::string log = dir.file("q\"\\.adi");
    // The X in the second date makes that QSO unreadable. The failure message names its call,
    // which is how the odd bytes get into the JSON.
    test::writeFile(log, test::adifLog({
                             "<CALL:6>" + call + "<QSO_DATE:8>20240315<TIME_ON:4>1200<EOR>",
                             "<CALL:6>" + call + "<QSO_DATE:8>2024031X<TIME_ON:4>1200<EOR>",
                         }));
    const test::CliResult r = test::runCli({"--preview", "--json", log});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string escapedLog = "{\"log\": \"" + dir.file("q\\\"\\\\.adi") + "\", ";
    // A result of 0 from rfind with start 0 means that the output begins with this text. Only the
    // file name is written here in escaped form, so the folder's own path must need no escaping.
    EXPECT_EQ(r.out.rfind(escapedLog, 0), 0u) << r.out;
    EXPECT_NE(r.out.find("call \\\"\\\\\\u0001\xEF\xBF\xBD\xC3\xA9)\"}"), std::string::npos)
        << r.out;
    EXPECT_EQ(dir.list(), std::vector<std::string>{"q\"\\.adi"});
}

}  // namespace
}  // namespace kmv

namespace kmv {
namespace {

using test::count;

// The QSOs lie at 0, 30 and 50 s, so a window of 60 or 120 s finds two duplicates, while at 20 s
// even the smallest gap is not below the window.
const std::vector<std::string> kTwoDuplicates = {
    "<CALL:4>K1AB<QSO_DATE:8>20240315<TIME_ON:6>120000<BAND:3>20M<MODE:2>CW<EOR>",
    "<CALL:4>K1AB<QSO_DATE:8>20240315<TIME_ON:6>120030<BAND:3>20M<MODE:2>CW<EOR>",
    "<CALL:4>K1AB<QSO_DATE:8>20240315<TIME_ON:6>120050<BAND:3>20M<MODE:2>CW<EOR>",
};

// With --preview the report is the only file written, and the table is still
// printed; without it the search writes its files and then the report of
// them.
TEST(Cli, ReportWithAndWithoutPreview) {
    struct Case {
        std::vector<std::string> options;
        std::string outHas;
        std::vector<std::string> files;
        std::string reportHas;
    };
    const std::vector<Case> cases = {
        {{"--preview"}, "*     60 s  2\n", {"log.adi", "r.html"}, "chosen: 60 s"},
        {{"--preview", "--json", "--seconds", "20"},
         "\"chosen\": {\"seconds\": 20}",
         {"log.adi", "r.html"},
         "chosen: 20 s"},
        {{"--seconds", "120"},
         "2 duplicates were found.\n",
         {"log.adi", "log_dupe.adi", "log_dupe_with_change_time.adi", "log_new.adi", "r.html"},
         "<h2>The files written</h2>"},
    };
    for (const Case& c : cases) {
        // A fresh folder for each case, because the list of files is compared whole and leftovers
        // of an earlier case would break it.
        test::TempDir dir;
        const std::string log = dir.file("log.adi");
        test::writeFile(log, test::adifLog(kTwoDuplicates));
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"--report", dir.file("r.html"), log});
        const test::CliResult r = test::runCli(args);
        SCOPED_TRACE(c.options.front());
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.out.find(c.outHas), std::string::npos) << r.out;
        EXPECT_EQ(dir.list(), c.files);
        const std::string page = test::readFile(dir.file("r.html"));
        EXPECT_NE(page.find(c.reportHas), std::string::npos);
        // Holds in the 20 s case too, where the chosen window finds no duplicates: the 2 has to
        // come from another window in the report.
        EXPECT_NE(page.find("data-duplicates=\"2\""), std::string::npos);
    }
}

// The report is made as the run's outputs are: a link at its name is
// replaced, not written through; a folder there, or the log itself, fails.
TEST(Cli, ReportFileIsMadeAsTheOutputsAre) {
    for (const bool preview : {true, false}) {
        SCOPED_TRACE(preview ? "--preview" : "search");
        // Runs the same report request in either mode, so the checks below hold for a preview and
        // for a search. The option goes in front of the others, since --report must stay next to
        // its file name.
        const auto run = [&](const test::TempDir& dir, const std::string& report) {
            std::vector<std::string> args = {"--report", report, dir.file("log.adi")};
            if (preview) {
                args.insert(args.begin(), "--preview");
            }
            return test::runCli(args);
        };
        test::TempDir dir;
        test::writeFile(dir.file("log.adi"), test::adifLog(kTwoDuplicates));
        const std::string logBytes = test::readFile(dir.file("log.adi"));
        test::writeFile(dir.file("target.txt"), "kept");
        // The target is a relative name, which is resolved from the link's own folder and so means
        // the target.txt written just above.
        std::filesystem::create_symlink("target.txt", dir.file("link.html"));
        test::CliResult r = run(dir, dir.file("link.html"));
        EXPECT_EQ(r.exitCode, 0) << r.err;
        // is_symlink looks at the name itself without following it, so this fails if the link
        // survived. That target.txt still reads "kept" shows that the page was not written through
        // it.
        EXPECT_FALSE(std::filesystem::is_symlink(dir.file("link.html")));
        EXPECT_NE(test::readFile(dir.file("link.html")).find("<!DOCTYPE html>"), std::string::npos);
        EXPECT_EQ(test::readFile(dir.file("target.txt")), "kept");

        std::filesystem::create_directory(dir.file("folder.html"));
        r = run(dir, dir.file("folder.html"));
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find("folder.html"), std::string::npos) << r.err;
        EXPECT_TRUE(std::filesystem::is_directory(dir.file("folder.html")));

        // A second folder, since the first one holds a report by now and, after a search, the
        // search's files as well. Here the list can prove that a refused run adds nothing.
        test::TempDir other;
        test::writeFile(other.file("log.adi"), logBytes);
        // A link that leads to the log is refused, though other links are replaced: the check has
        // to compare the files that names lead to, not just the names.
        std::filesystem::create_symlink("log.adi", other.file("same.html"));
        for (const std::string& report : {other.file("log.adi"), other.file("same.html")}) {
            r = run(other, report);
            EXPECT_EQ(r.exitCode, 1) << report;
            EXPECT_NE(r.err.find("would be overwritten by the report"), std::string::npos) << r.err;
        }
        // Refused before anything was read or written.
        EXPECT_EQ(test::readFile(other.file("log.adi")), logBytes);
        EXPECT_EQ(other.list(), (std::vector<std::string>{"log.adi", "same.html"}));
    }
}

// After a search the report would replace what the search just wrote: refused
// before the search, which then writes nothing at all.
TEST(Cli, ReportNeverReplacesTheSearchsOwnFiles) {
    // The last two names are not among the outputs a finished search leaves, but they are refused
    // as well. None of the five exists when the program starts, so the refusal must go by the name
    // and cannot wait for a file to be there.
    for (const char* name : {"log_new.adi", "log_dupe.adi", "log_dupe_with_change_time.adi",
                             "temp.zvk", "temp1.zvk"}) {
        test::TempDir dir;
        test::writeFile(dir.file("log.adi"), test::adifLog(kTwoDuplicates));
        const test::CliResult r =
            test::runCli({"--quiet", "--report", dir.file(name), dir.file("log.adi")});
        EXPECT_EQ(r.exitCode, 1) << name;
        EXPECT_NE(r.err.find("that the search writes would be overwritten by the report"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(dir.list(), (std::vector<std::string>{"log.adi"})) << name;
    }
}

TEST(Cli, ReportExitStatuses) {
    test::TempDir dir;
    test::writeFile(dir.file("x.adi"), "<CALL:1>A<EOR>\r\n");
    const std::string report = dir.file("r.html");
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string errHas;
    };
    // A missing name and an empty one after the equals sign are both wrong usage. With a name
    // given, the exit code is that of the log's own trouble, 3 without a header and 1 for a file
    // that is not there, and asking for a report does not change it.
    const std::vector<Case> cases = {
        {{"--report"}, 2, "--report needs a file name"},
        {{"--report=", dir.file("x.adi")}, 2, "--report needs a file name"},
        {{"--report", report, dir.file("x.adi")}, 3, "<EOH> not found"},
        {{"--preview", "--report=" + report, dir.file("x.adi")}, 3, "<EOH> not found"},
        {{"--preview", "--report", report, dir.file("none.adi")}, 1, "No such file"},
    };
    for (const Case& c : cases) {
        const auto [r, args] = runCase(c.args, c.exitCode, c.errHas);
        // The end is said once, and no report is left.
        EXPECT_EQ(count(r.err, "kermovanthile-cli: "), 1u) << args << r.err;
    }
    EXPECT_EQ(dir.list(), std::vector<std::string>{"x.adi"});
}

}  // namespace
}  // namespace kmv
