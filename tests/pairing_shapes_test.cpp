// The command-line program on a shape of log that once made pairing slow: a
// long call holding a band that does not convert, compared record by record
// (quadratic in the call: minutes at this size). The checks are on results
// only; the benchmark (bench/run.sh) measures the time.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/cli_runner.h"
#include "support/test_util.h"

namespace kmv {
namespace {

using test::CliResult;
using test::runCli;

// A record of `call` `seconds` after 2024-01-01 00:00 (within 2024).
std::string recordAt(const std::string& call, long seconds, const std::string& band,
                     const std::string& mode) {
    const test::Stamp stamp = test::stampIn2024(seconds);
    // Appended piece by piece: g++ 12 warns falsely on "literal" + string.
    std::string text = "<CALL:";
    text += std::to_string(call.size());
    text += ">";
    text += call;
    text += "<QSO_DATE:8>";
    text += stamp.date;
    text += "<TIME_ON:6>";
    text += stamp.time;
    text += band;
    text += mode;
    text += "<RST_SENT:2>59<EOR>\r\n";
    return text;
}

std::vector<std::string> outputsOf(const test::TempDir& dir) {
    return {test::readFile(dir.file("log_new.adi")), test::readFile(dir.file("log_dupe.adi")),
            test::readFile(dir.file("log_dupe_with_change_time.adi"))};
}

// Runs the program on `log` in a fresh folder; its outputs.
struct Ran {
    CliResult result;
    std::vector<std::string> outputs;
};

Ran run(const std::string& log, const std::vector<std::string>& options = {}) {
    test::TempDir dir;
    test::writeFile(dir.file("log.adi"), log);
    std::vector<std::string> args = {"--quiet"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(dir.file("log.adi"));
    Ran ran{runCli(args), {}};
    ran.outputs = outputsOf(dir);
    EXPECT_EQ(test::readFile(dir.file("log.adi")), log);
    return ran;
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

TEST(PairingShapes, ALongCallWithABandThatDoesNotConvert) {
    // 50000 records of one call, kept ones 100 s apart, every tenth a
    // duplicate of the one before, 30 s later.
    const int n = 50000;
    const std::string band = "<BAND:3>20M";
    const std::string badBand = "<BAND:X>20M";
    std::vector<std::string> records;
    for (int i = 0; i < n; ++i) {
        const long seconds = i % 10 == 9 ? (i - 1) * 100L + 30 : i * 100L;
        records.push_back(recordAt("K1ABC", seconds, band, "<MODE:3>SSB"));
    }
    auto join = [](const std::vector<std::string>& lines) {
        std::string log = test::kHeader;
        for (const std::string& line : lines) {
            log += line;
        }
        return log;
    };

    // Far from every other record's time: no comparison reads the band, and
    // the run gives what it gives with the band sound.
    std::vector<std::string> apart = records;
    apart[n / 2] = recordAt("K1ABC", 300L * 86400, badBand, "<MODE:3>SSB");
    Ran spoilt = run(join(apart));
    EXPECT_EQ(spoilt.result.exitCode, 0) << spoilt.result.err;
    apart[n / 2] = recordAt("K1ABC", 300L * 86400, band, "<MODE:3>SSB");
    const Ran sound = run(join(apart));
    ASSERT_EQ(sound.result.exitCode, 0) << sound.result.err;
    EXPECT_EQ(spoilt.result.out.substr(0, 24), "5000 duplicates were fou");
    for (std::string& output : spoilt.outputs) {
        replaceAll(output, badBand, band);
    }
    EXPECT_EQ(spoilt.outputs, sound.outputs);

    // At the end, 10 s after the last kept record (n - 2, whose duplicate is
    // n - 1): the run fails in that record's pass, when every earlier pass
    // and that duplicate have been written, before the record itself.
    const Ran whole = run(join(records));
    ASSERT_EQ(whole.result.exitCode, 0) << whole.result.err;
    std::vector<std::string> late = records;
    late.push_back(recordAt("K1ABC", (n - 2) * 100L + 10, badBand, "<MODE:3>SSB"));
    const Ran failed = run(join(late));
    EXPECT_EQ(failed.result.exitCode, 1);
    EXPECT_NE(failed.result.err.find("'X' is not a valid integer value\n"
                                     "(the BAND length of QSO 50001, call K1ABC)"),
              std::string::npos)
        << failed.result.err;
    std::vector<std::string> expected = whole.outputs;
    ASSERT_GT(expected[0].size(), records[n - 2].size());
    expected[0].resize(expected[0].size() - records[n - 2].size());
    EXPECT_EQ(failed.outputs, expected);
}

}  // namespace
}  // namespace kmv
