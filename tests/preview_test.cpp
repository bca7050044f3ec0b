// The preview against real search runs: every row of its table is what a run
// at that window ends with, its duplicates or its failure message.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "search/preview.h"
#include "search/quiet_host.h"
#include "search/run.h"
#include "support/log_generator.h"
#include "support/test_util.h"

namespace {

using kmv::PreviewWindow;
using kmv::test::adifLog;
using kmv::test::TempDir;
using kmv::test::writeFile;

std::string windowName(const PreviewWindow& window) {
    return window ? std::to_string(*window) + " s" : "no limit";
}

kmv::RunResult searchAt(const std::string& path, const PreviewWindow& window) {
    kmv::WindowSettings settings;
    if (window) {
        settings.seconds = std::to_string(*window);
    } else {
        settings.noLimit = true;
    }
    kmv::QuietHost host(settings);
    kmv::Run run(host);
    return run.start(path);
}

// The preview of `bytes`, then a search at each of its windows; the folder
// holds nothing but the log after the preview. Gives the rows that failed.
std::size_t expectRowsMatchSearches(const std::string& bytes, const std::string& what,
                                    const std::vector<PreviewWindow>& windows,
                                    const kmv::RunTuning& tuning = {}) {
    TempDir dir;
    const std::string path = dir.file("log.adi");
    writeFile(path, bytes);
    kmv::QuietHost host;
    const kmv::PreviewResult preview = kmv::preview(host, path, windows, tuning);
    EXPECT_EQ(dir.list(), std::vector<std::string>{"log.adi"}) << what;
    if (preview.outcome != kmv::Outcome::Completed) {
        // A failure met before any pairing ends the search at every window.
        for (const PreviewWindow& window : windows) {
            const kmv::RunResult run = searchAt(path, window);
            EXPECT_EQ(preview.outcome, run.outcome) << what << " at " << windowName(window);
            EXPECT_EQ(preview.message, run.message) << what << " at " << windowName(window);
        }
        return windows.size();
    }
    if (preview.rows.size() != windows.size()) {
        ADD_FAILURE() << what << ": " << preview.rows.size() << " rows";
        return 0;
    }
    std::size_t failed = 0;
    for (std::size_t w = 0; w < windows.size(); ++w) {
        const kmv::PreviewRow& row = preview.rows[w];
        EXPECT_EQ(row.window, windows[w]);
        const kmv::RunResult run = searchAt(path, windows[w]);
        if (run.outcome == kmv::Outcome::Completed) {
            EXPECT_FALSE(row.failure)
                << what << " at " << windowName(windows[w]) << ": " << row.failure.value_or("");
            EXPECT_EQ(row.duplicates, run.duplicates) << what << " at " << windowName(windows[w]);
        } else {
            ++failed;
            EXPECT_EQ(row.failure.value_or("(none)"), run.message)
                << what << " at " << windowName(windows[w]);
        }
    }
    return failed;
}

TEST(Preview, TableHoldsTheDefaultWindowsAndTheChosenOne) {
    using W = std::vector<PreviewWindow>;
    const W defaults{10,   30,   60,    120,   300,   600,   900,         1800,
                     3600, 7200, 21600, 43200, 86400, 90000, std::nullopt};
    EXPECT_EQ(kmv::previewWindows(), defaults);
    EXPECT_EQ(kmv::previewWindows(PreviewWindow{60}), defaults);
    EXPECT_EQ(kmv::previewWindows(PreviewWindow{std::nullopt}), defaults);
    W with0 = defaults;
    with0.insert(with0.begin(), 0);
    EXPECT_EQ(kmv::previewWindows(PreviewWindow{0}), with0);
    W with45 = defaults;
    with45.insert(with45.begin() + 2, 45);
    EXPECT_EQ(kmv::previewWindows(PreviewWindow{45}), with45);
}

TEST(Preview, EveryRowEqualsASearchOnGeneratedLogs) {
    const std::vector<PreviewWindow> windows = kmv::previewWindows(PreviewWindow{0});
    for (std::uint64_t seed = 1; seed <= 60; ++seed) {
        const kmv::testing::GeneratedLog log = kmv::testing::generateLog(seed);
        // Chunks of one call at a time or of all calls at once, on one
        // thread or two: the same rows.
        kmv::RunTuning tuning;
        tuning.previewChunkRecords = seed % 2 == 0 ? 1 : tuning.previewChunkRecords;
        tuning.inlineOnly = seed % 3 == 0;
        expectRowsMatchSearches(log.bytes,
                                "seed " + std::to_string(seed) + " (" + log.description + ")",
                                windows, tuning);
    }
}

TEST(Preview, EveryRowEqualsASearchOnBadFields) {
    auto qso = [](const std::string& call, const std::string& date, const std::string& time,
                  const std::string& band = "<BAND:3>20M") {
        return "<CALL:" + std::to_string(call.size()) + ">" + call + "<QSO_DATE:8>" + date +
               "<TIME_ON:" + std::to_string(time.size()) + ">" + time + band + "<MODE:2>CW<EOR>";
    };
    const std::vector<PreviewWindow> windows = kmv::previewWindows(PreviewWindow{1});
    const struct {
        const char* what;
        std::vector<std::string> lines;
    } cases[] = {
        // A bad band far from its call's other QSO: read only at wide windows.
        {"late bad band",
         {qso("AA1A", "20240101", "000000"), qso("AA1A", "20240101", "000005"),
          qso("AA1A", "20240101", "230000", "<BAND:X>20M")}},
        {"bad date in the second call",
         {qso("K1X", "20240101", "120000"), qso("W2Y", "20240101", "120000"),
          qso("K1X", "20240101", "120030"), qso("W2Y", "2024013X", "120000")}},
        {"bad band length",
         {qso("N3Z", "20240101", "000000"), qso("N3Z", "20240101", "000005", "<BAND:X>20M")}},
        {"bad call length", {qso("N3Z", "20240101", "000000"), "<CALL:Q>N3Z<EOR>"}},
        {"no calls", {"<QSO_DATE:8>20240101<EOR>", "<QSO_DATE:8>20240101<EOR>"}},
    };
    for (const auto& c : cases) {
        kmv::RunTuning oneCallAtATime;
        oneCallAtATime.previewChunkRecords = 1;
        expectRowsMatchSearches(adifLog(c.lines), c.what, windows, oneCallAtATime);
        const std::size_t failed = expectRowsMatchSearches(adifLog(c.lines), c.what, windows);
        if (std::string_view(c.what) == "late bad band") {
            // Counts at the narrow windows, the failure at the wide ones.
            EXPECT_GT(failed, 0u);
            EXPECT_LT(failed, windows.size());
        }
    }
    expectRowsMatchSearches("no header here\r\n", "missing header", windows);
}

// A log that cannot be read ends the preview with the search's message.
TEST(Preview, UnreadableLogFailsAsTheSearchDoes) {
    TempDir dir;
    std::filesystem::create_directory(dir.path() / "folder.adi");
    for (const std::string& path : {dir.file("none.adi"), dir.file("folder.adi")}) {
        kmv::QuietHost host;
        const kmv::PreviewResult preview = kmv::preview(host, path, kmv::previewWindows());
        const kmv::RunResult run = searchAt(path, 60);
        EXPECT_EQ(preview.outcome, kmv::Outcome::Failed) << path;
        EXPECT_EQ(preview.outcome, run.outcome) << path;
        EXPECT_EQ(preview.message, run.message) << path;
    }
}

TEST(Preview, CountsQsosAndCalls) {
    TempDir dir;
    const std::string path = dir.file("log.adi");
    writeFile(path, adifLog({"<CALL:4>aa1a<QSO_DATE:8>20240101<TIME_ON:4>0000<EOR>",
                             "<CALL:4>AA1A<QSO_DATE:8>20240101<TIME_ON:4>0000<EOR>",
                             "<CALL:3>K1X<QSO_DATE:8>20240101<TIME_ON:4>0000<EOR>",
                             "<QSO_DATE:8>20240101<TIME_ON:4>0000<EOR>"}));
    kmv::QuietHost host;
    const kmv::PreviewResult result = kmv::preview(host, path, kmv::previewWindows());
    ASSERT_EQ(result.outcome, kmv::Outcome::Completed) << result.message;
    EXPECT_EQ(result.qsos, 4u);
    EXPECT_EQ(result.qsosWithoutCall, 1u);
    EXPECT_EQ(result.calls, 2u);
    EXPECT_EQ(result.repeatedCalls, 1u);
    EXPECT_EQ(result.rows.front().duplicates, 1);
}

// A confirmed stop ends the preview with nothing written.
TEST(Preview, StopsWhenAsked) {
    TempDir dir;
    const std::string path = dir.file("log.adi");
    writeFile(path, kmv::testing::generateLog(7).bytes);
    kmv::test::RecordingHost host;
    host.onEvents = [](kmv::test::RecordingHost& h) { h.breakRequest = true; };
    const kmv::PreviewResult result = kmv::preview(host, path, kmv::previewWindows());
    EXPECT_EQ(result.outcome, kmv::Outcome::Stopped);
    EXPECT_EQ(host.confirmations, 1);
    EXPECT_EQ(dir.list(), std::vector<std::string>{"log.adi"});
}

}  // namespace
