// The whole run with its files read and written in tiny blocks, so that
// lines, line ends and records span blocks in every file it touches: the
// same ends and the same files as in the usual blocks.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>

#include "platform/files.h"
#include "search/quiet_host.h"
#include "search/run.h"
#include "support/log_generator.h"
#include "support/test_util.h"

namespace {

namespace fs = std::filesystem;

// What a run left: its outcome, message (its folder as "<DIR>/") and
// duplicates, then every file in its folder with its bytes.
std::string runIn(const kmv::test::TempDir& dir, const std::string& log, std::size_t blockBytes,
                  const kmv::WindowSettings& settings) {
    kmv::test::writeFile(dir.file("log.adi"), log);
    kmv::QuietHost host(settings);
    // Small pairing batches: the repeat file is read once per batch.
    kmv::Run run(host, kmv::RunTuning{.pairingBatchBytes = 400, .ioBlockBytes = blockBytes});
    const kmv::RunResult result = run.start(dir.file("log.adi"));
    std::string message = result.message;
    const std::string prefix = (dir.path() / "").string();
    for (std::size_t at = message.find(prefix); at != std::string::npos;
         at = message.find(prefix, at)) {
        message.replace(at, prefix.size(), "<DIR>/");
    }
    std::string out = std::to_string(static_cast<int>(result.outcome)) + " " + message + " " +
                      std::to_string(result.duplicates) + "\n";
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        files[entry.path().filename().string()] = kmv::test::readFile(entry.path().string());
    }
    for (const auto& [name, bytes] : files) {
        out += "== " + name + "\n" + bytes + "\n";
    }
    return out;
}

TEST(FileBlocks, TinyBlocksGiveTheSameRunAsTheUsualOnes) {
    for (std::uint64_t seed = 1; seed <= 20; ++seed) {
        const kmv::testing::GeneratedLog log = kmv::testing::generateLog(seed);
        const kmv::WindowSettings settings{"60", seed % 4 == 0};
        kmv::test::TempDir usualDir;
        const std::string usual = runIn(usualDir, log.bytes, kmv::kIoBlockBytes, settings);
        for (const std::size_t block : {1, 3, 61}) {
            kmv::test::TempDir dir;
            ASSERT_EQ(runIn(dir, log.bytes, block, settings), usual)
                << "seed " << seed << " (" << log.description << "), blocks of " << block;
        }
    }
}

}  // namespace
