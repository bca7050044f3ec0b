// The command-line program as a user runs it: exit codes, standard output
// and standard error, files beside the log.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/test_util.h"

namespace kmv {
namespace {

struct Outcome {
    int exitCode = -1;
    std::string out, err;
};

// Runs the program with `args`; `whileRunning` gets its pid.
Outcome runCli(const std::vector<std::string>& args, const test::TempDir& dir,
               const std::function<void(pid_t)>& whileRunning = nullptr) {
    const std::string outPath = dir.file(".stdout");
    const std::string errPath = dir.file(".stderr");
    const pid_t pid = fork();
    if (pid == 0) {
        if (!freopen(outPath.c_str(), "w", stdout) || !freopen(errPath.c_str(), "w", stderr)) {
            _exit(99);
        }
        std::vector<char*> argv;
        std::string program = KMV_CLI;
        argv.push_back(program.data());
        std::vector<std::string> copy = args;
        for (auto& a : copy) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(98);
    }
    if (whileRunning) {
        whileRunning(pid);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    Outcome o;
    o.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    o.out = test::readFile(outPath);
    o.err = test::readFile(errPath);
    std::remove(outPath.c_str());
    std::remove(errPath.c_str());
    return o;
}

const std::string kLog = test::crlf({
    "<EOH>",
    "<CALL:1>A<QSO_DATE:8>20240315<TIME_ON:6>120000<BAND:3>20M<MODE:3>SSB<EOR>",
    "<CALL:1>A<QSO_DATE:8>20240315<TIME_ON:6>120100<BAND:3>20M<MODE:3>SSB<EOR>",
});

TEST(Cli, ExitCodesAndOutputs) {
    test::TempDir dir;
    const std::string log = dir.file("log.adi");
    test::writeFile(log, kLog);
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
        {{"--version"}, 0, "kermovanthile-cli 1.0.2\n", ""},
    };
    for (const auto& c : cases) {
        const Outcome o = runCli(c.args, dir);
        std::string args;
        for (const auto& a : c.args) {
            args += a + " ";
        }
        EXPECT_EQ(o.exitCode, c.exitCode) << args << o.err;
        EXPECT_EQ(o.out, c.out) << args;
        EXPECT_NE(o.err.find(c.errHas), std::string::npos) << args << o.err;
    }
    const Outcome help = runCli({"--help"}, dir);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("Usage: kermovanthile-cli"), std::string::npos);
}

TEST(Cli, MissingHeaderExitsWithThree) {
    test::TempDir dir;
    test::writeFile(dir.file("x.adi"), "<CALL:1>A<EOR>\r\n");
    const Outcome o = runCli({dir.file("x.adi")}, dir);
    EXPECT_EQ(o.exitCode, 3);
    EXPECT_EQ(o.err, "kermovanthile-cli: <EOH> not found - no valid ADIF file!\n");
    EXPECT_EQ(dir.list(), std::vector<std::string>{"x.adi"});
}

TEST(Cli, InterruptIsAConfirmedStop) {
    test::TempDir dir;
    std::string big = "<EOH>\r\n";
    for (int i = 0; i < 400000; ++i) {
        big += "<CALL:5>K";
        big += std::to_string(1000 + i % 9000);
        big += "<QSO_DATE:8>20240315<TIME_ON:6>120000<BAND:3>20M<MODE:3>SSB<EOR>\r\n";
    }
    const std::string log = dir.file("big.adi");
    test::writeFile(log, big);
    const Outcome o = runCli({"--quiet", log}, dir, [&](pid_t pid) {
        // Interrupt once the run has begun writing its record file.
        for (int i = 0; i < 2000 && !std::filesystem::exists(dir.file("temp.zvk")); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        kill(pid, SIGINT);
    });
    if (o.exitCode == 0) {
        GTEST_SKIP() << "the run ended before the interrupt reached it";
    }
    EXPECT_EQ(o.exitCode, 130) << o.err;
    EXPECT_EQ(o.out, "");
    EXPECT_TRUE(std::filesystem::exists(dir.file("temp.zvk")));
    EXPECT_EQ(test::readFile(log), big);
}

}  // namespace
}  // namespace kmv
