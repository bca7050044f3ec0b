// The command-line program as a user runs it: exit codes, standard output
// and standard error, files beside the log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/cli_runner.h"
#include "support/test_util.h"

namespace kmv {
namespace {

TEST(Cli, ExitCodesAndOutputs) {
    test::TempDir dir;
    const std::string log = dir.file("log.adi");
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
    summary1[0] = '1';
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string out;
        std::string errHas;
        bool errWhole = false;  // errHas is all of standard error
    };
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
        const test::CliResult r = test::runCli(c.args);
        std::string args;
        for (const auto& a : c.args) {
            args += a + " ";
        }
        EXPECT_EQ(r.exitCode, c.exitCode) << args << r.err;
        EXPECT_EQ(r.out, c.out) << args;
        EXPECT_NE(r.err.find(c.errHas), std::string::npos) << args << r.err;
        if (c.errWhole) {
            EXPECT_EQ(r.err, c.errHas) << args;
        }
    }
    const test::CliResult help = test::runCli({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("Usage: kermovanthile-cli"), std::string::npos);
    // A log without a header leaves nothing beside it.
    EXPECT_EQ(dir.list(),
              (std::vector<std::string>{"log.adi", "log_dupe.adi", "log_dupe_with_change_time.adi",
                                        "log_new.adi", "x.adi"}));
}

}  // namespace
}  // namespace kmv
