// The command-line program on a machine that works against it: folders and
// files it may not use, a full disk, a log that changes under it, Ctrl-C in
// every phase. Each case checks the message (file and reason), the exit code,
// the log's bytes, and that what is left on disk is closed: a second run
// replaces it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "search/run.h"
#include "support/cli_runner.h"
#include "support/test_util.h"

namespace kmv {
namespace {

namespace fs = std::filesystem;
using test::CliOptions;
using test::CliResult;
using test::freshOutputs;
using test::makeLog;
using test::outputs;
using test::runCli;
using test::waitFor;

CliOptions asNobody() {
    CliOptions o;
    o.asNobody = true;
    return o;
}

CliOptions fileSizeLimit(std::uint64_t bytes) {
    CliOptions o;
    o.fileSizeLimit = bytes;
    return o;
}

CliOptions watching(std::function<void(pid_t)> whileRunning) {
    CliOptions o;
    o.whileRunning = std::move(whileRunning);
    return o;
}

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

void expectFailure(const CliResult& r, const std::string& file, const std::string& reason) {
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(has(r.err, "\"" + file + "\""))
        << "message does not name " << file << ": " << r.err;
    EXPECT_TRUE(has(r.err, reason)) << r.err;
}

// A completed run in `dir` on `log`: exit 0, outputs there, no work files.
void expectCleanRun(const test::TempDir& dir, const std::string& log, const CliOptions& o = {}) {
    const CliResult r = runCli({"--quiet", log}, o);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(fs::exists(dir.file("temp.zvk")));
    EXPECT_FALSE(fs::exists(dir.file("temp1.zvk")));
}

TEST(Faults, MissingFolderAndLogThatIsAFolder) {
    test::TempDir dir;
    const std::string missing = dir.file("no such folder/log.adi");
    expectFailure(runCli({missing}), missing, "No such file or directory");
    fs::create_directory(dir.file("log.adi"));
    expectFailure(runCli({dir.file("log.adi")}), dir.file("log.adi"), "Is a directory");
    EXPECT_EQ(dir.list(), std::vector<std::string>{"log.adi"});
}

class PermissionFaults : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!test::canDropPrivileges()) {
            GTEST_SKIP() << "needs root to hand the run to the user nobody";
        }
        // Reachable by nobody: the temporary folders are 0700 only if the
        // umask says so.
        fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read |
                                        fs::perms::others_exec);
        test::writeFile(log, bytes);
        fs::permissions(log, fs::perms::owner_read | fs::perms::owner_write |
                                 fs::perms::group_read | fs::perms::others_read);
    }

    CliResult runAsNobody() { return runCli({"--quiet", log}, asNobody()); }

    test::TempDir dir;
    const std::string log = dir.file("log.adi");
    const std::string bytes = makeLog(50, 5);
};

TEST_F(PermissionFaults, ReadOnlyFolder) {
    // The folder belongs to root: nobody may read the log but write nothing.
    expectFailure(runAsNobody(), dir.file("temp.zvk"), "Permission denied");
    EXPECT_EQ(dir.list(), std::vector<std::string>{"log.adi"});
    EXPECT_EQ(test::readFile(log), bytes);
}

TEST_F(PermissionFaults, UnreadableLog) {
    test::giveToNobody(dir.path().string());
    fs::permissions(log, fs::perms::owner_read | fs::perms::owner_write);
    expectFailure(runAsNobody(), log, "Permission denied");
    EXPECT_EQ(dir.list(), std::vector<std::string>{"log.adi"});
    EXPECT_EQ(test::readFile(log), bytes);
}

TEST_F(PermissionFaults, ReadOnlyOutputs) {
    // Nobody owns the folder; root's read-only file stands in the way. The
    // pair file is removed before it is created, so only the new log and the
    // time-synced file can stop the run.
    test::giveToNobody(dir.path().string());
    for (const char* name : {"log_new.adi", "log_dupe_with_change_time.adi"}) {
        SCOPED_TRACE(name);
        test::writeFile(dir.file(name), "old");
        fs::permissions(dir.file(name), fs::perms::owner_read | fs::perms::others_read);
        expectFailure(runAsNobody(), dir.file(name), "Permission denied");
        EXPECT_EQ(test::readFile(log), bytes);
        EXPECT_EQ(test::readFile(dir.file(name)), "old");
        // The record file was written whole and closed before the split.
        EXPECT_TRUE(fs::exists(dir.file("temp.zvk")));
        fs::remove(dir.file(name));
        expectCleanRun(dir, log, asNobody());
        EXPECT_EQ(outputs(dir), freshOutputs(bytes));
    }
}

TEST(Faults, OutputThatIsAFolder) {
    const std::string bytes = makeLog(40, 4);
    for (const char* name : {"temp.zvk", "temp1.zvk", "log_new.adi", "log_dupe.adi",
                             "log_dupe_with_change_time.adi"}) {
        SCOPED_TRACE(name);
        test::TempDir dir;
        const std::string log = dir.file("log.adi");
        test::writeFile(log, bytes);
        fs::create_directory(dir.file(name));
        const CliResult r = runCli({"--quiet", log});
        expectFailure(r, dir.file(name), "Is a directory");
        EXPECT_EQ(test::readFile(log), bytes);
        fs::remove(dir.file(name));
        expectCleanRun(dir, log);
        EXPECT_EQ(outputs(dir), freshOutputs(bytes));
    }
}

TEST(Faults, FullDisk) {
    // Every record unique: the record file holds the log without its header
    // and the new log that plus its own header, so a limit between the two
    // fails the split, a smaller one the record assembly, in its first block
    // or a later one. Every other record a duplicate: the pair file is the
    // largest file, and pairing fails.
    const std::string unique = makeLog(30000);
    const std::string halfRepeated = makeLog(30000, 2);
    const std::uint64_t records = unique.size() - test::kHeader.size();
    struct Case {
        const std::string& bytes;
        std::uint64_t limit;
        std::string file;
    };
    for (const Case& c :
         {Case{unique, 4096, "temp.zvk"}, Case{unique, std::uint64_t{2} << 20, "temp.zvk"},
          Case{unique, records + 8, "log_new.adi"},
          Case{halfRepeated, records + 8, "log_dupe.adi"}}) {
        SCOPED_TRACE(c.file);
        test::TempDir dir;
        const std::string log = dir.file("log.adi");
        test::writeFile(log, c.bytes);
        const CliResult r = runCli({"--quiet", log}, fileSizeLimit(c.limit));
        // A file-size limit must not kill the program (SIGXFSZ).
        expectFailure(r, dir.file(c.file), "File too large");
        // The file was cut back to its last whole line, so the message has
        // nothing to add.
        EXPECT_EQ(r.err,
                  "kermovanthile-cli: Cannot write \"" + dir.file(c.file) + "\": File too large\n");
        EXPECT_EQ(test::readFile(log), c.bytes);
        // Every file ends in a whole line; the one that met the limit lost
        // only the line it was in.
        std::vector<std::pair<std::string, std::string>> left;
        for (const std::string& name : dir.list()) {
            left.emplace_back(name, test::readFile(dir.file(name)));
            SCOPED_TRACE(name);
            EXPECT_TRUE(left.back().second.empty() || left.back().second.ends_with("\r\n"));
        }
        const std::uint64_t size = fs::file_size(dir.file(c.file));
        EXPECT_LE(size, c.limit);
        EXPECT_GT(size + 200, c.limit);
        // What stays is what a completed run writes, up to where it stopped
        // (the repeat file, here, holds every record too).
        expectCleanRun(dir, log);
        const std::vector<std::string> fresh = outputs(dir);
        EXPECT_EQ(fresh, freshOutputs(c.bytes));
        const std::string all = c.bytes.substr(test::kHeader.size());
        const std::map<std::string, std::string> whole = {
            {"log.adi", c.bytes},       {"log_new.adi", fresh[0]},
            {"log_dupe.adi", fresh[1]}, {"log_dupe_with_change_time.adi", fresh[2]},
            {"temp.zvk", all},          {"temp1.zvk", all}};
        for (const auto& [name, text] : left) {
            SCOPED_TRACE(name);
            ASSERT_TRUE(whole.contains(name));
            EXPECT_EQ(whole.at(name).compare(0, text.size(), text), 0);
        }
    }
}

// Runs the engine on `log` in a child process under a file-size limit, with
// SIGXFSZ ignored as the program does, writing in blocks of `blockBytes`:
// the message of its failure.
std::string failureUnderLimit(const std::string& log, std::uint64_t limit, std::size_t blockBytes) {
    int ends[2];
    if (::pipe(ends) != 0) {
        return "no pipe";
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ends[0]);
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit size{limit, limit};
        std::string message = "no limit";
        if (::setrlimit(RLIMIT_FSIZE, &size) == 0) {
            test::RecordingHost host;
            const RunResult r =
                kmv::Run(host, RunTuning{.inlineOnly = true, .ioBlockBytes = blockBytes})
                    .start(log);
            message = r.outcome == Outcome::Failed ? r.message : "not failed";
        }
        const ssize_t put = ::write(ends[1], message.data(), message.size());
        ::_exit(put == static_cast<ssize_t>(message.size()) ? 0 : 1);
    }
    ::close(ends[1]);
    std::string message;
    char part[4096];
    for (ssize_t got; (got = ::read(ends[0], part, sizeof part)) > 0;) {
        message.append(part, static_cast<std::size_t>(got));
    }
    ::close(ends[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return message;
}

TEST(Faults, FullDiskWithLinesLongerThanABlock) {
    // Blocks far shorter than a line: the line that meets the limit began
    // several blocks before the failed write. The pair file is reopened to
    // append before pairing writes it.
    const std::string bytes = makeLog(2000, 2);
    const std::uint64_t records = bytes.size() - test::kHeader.size();
    struct Case {
        std::uint64_t limit;
        std::string file;
    };
    for (const std::size_t blockBytes : {std::size_t{7}, std::size_t{100}}) {
        for (const Case& c : {Case{1000, "temp.zvk"}, Case{records + 8, "log_dupe.adi"}}) {
            SCOPED_TRACE(c.file + " in blocks of " + std::to_string(blockBytes));
            test::TempDir dir;
            const std::string log = dir.file("log.adi");
            test::writeFile(log, bytes);
            EXPECT_EQ(failureUnderLimit(log, c.limit, blockBytes),
                      "Cannot write \"" + dir.file(c.file) + "\": File too large");
            for (const std::string& name : dir.list()) {
                SCOPED_TRACE(name);
                const std::string text = test::readFile(dir.file(name));
                EXPECT_TRUE(text.empty() || text.ends_with("\r\n"));
            }
            const std::uint64_t size = fs::file_size(dir.file(c.file));
            EXPECT_LE(size, c.limit);
            EXPECT_GT(size + 200, c.limit);
        }
    }
}

TEST(Faults, LogRemovedOrTruncatedDuringTheRun) {
    const std::string bytes = makeLog(300000, 3);
    for (const bool truncate : {false, true}) {
        SCOPED_TRACE(truncate ? "truncated" : "removed");
        test::TempDir dir;
        const std::string log = dir.file("log.adi");
        test::writeFile(log, bytes);
        const CliResult r = runCli({"--quiet", log}, watching([&](pid_t) {
                                       waitFor([&] { return fs::exists(dir.file("temp.zvk")); });
                                       if (truncate) {
                                           fs::resize_file(log, 100);
                                       } else {
                                           fs::remove(log);
                                       }
                                   }));
        // The run reads what it can: it completes on what it read, or fails
        // with a message; it never crashes.
        EXPECT_EQ(r.signal, 0);
        EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 1) << r.exitCode << r.err;
        if (r.exitCode == 0) {
            EXPECT_EQ(r.err, "");
            EXPECT_FALSE(fs::exists(dir.file("temp.zvk")));
            EXPECT_TRUE(has(test::readFile(dir.file("log_new.adi")), "<EOH>\r\n"));
        } else {
            EXPECT_TRUE(has(r.err, dir.path().string())) << r.err;
        }
    }
}

TEST(Faults, InterruptInEachPhase) {
    // Header: a long header, so Ctrl-C lands in the set-up's line count or
    // the header scan, before anything is written. Records, split and
    // pairing: caught by the files each phase creates or fills.
    std::string longHeader = "Generated log\r\n";
    // Short lines: counted fast at set-up, read one by one by the header scan.
    for (int i = 0; i < 3000000; ++i) {
        longHeader += "x\r\n";
    }
    const std::string big = makeLog(250000, 2);
    const std::string headerLog = longHeader + big.substr(big.find("<EOH>"));
    struct Case {
        const char* phase;
        const std::string& bytes;
        std::function<bool(const test::TempDir&)> ready;
    };
    auto exists = [](const char* name) {
        return [name](const test::TempDir& d) { return fs::exists(d.file(name)); };
    };
    const std::vector<Case> cases = {
        {"header", headerLog, nullptr},
        {"records", big, exists("temp.zvk")},
        {"split", big, exists("temp1.zvk")},
        {"pairing", big,
         [](const test::TempDir& d) {
             std::error_code ec;
             return fs::file_size(d.file("log_dupe.adi"), ec) > 300 && !ec;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phase);
        test::TempDir dir;
        const std::string log = dir.file("log.adi");
        test::writeFile(log, c.bytes);
        const CliResult r = runCli({"--quiet", log}, watching([&](pid_t pid) {
                                       // Not before the program handles Ctrl-C.
                                       waitFor([&] { return test::catchesSignal(pid, SIGINT); });
                                       if (c.ready) {
                                           waitFor([&] { return c.ready(dir); });
                                       }
                                       ::kill(pid, SIGINT);
                                   }));
        if (r.exitCode == 0) {
            // Timing is best effort: the run was faster than the signal.
            std::printf("[ note ] %s: the run completed before Ctrl-C\n", c.phase);
            continue;
        }
        std::printf("[ note ] %s: stopped with%s repeat file, new log %s\n", c.phase,
                    fs::exists(dir.file("temp1.zvk")) ? "" : "out",
                    fs::exists(dir.file("log_new.adi")) ? "begun" : "not begun");
        EXPECT_EQ(r.exitCode, 130) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(test::readFile(log), c.bytes);
        if (!c.ready) {
            EXPECT_EQ(dir.list(), std::vector<std::string>{"log.adi"});
            continue;
        }
        // Work files stay; what exists is consistent with the phase reached.
        EXPECT_TRUE(fs::exists(dir.file("temp.zvk")));
        if (!fs::exists(dir.file("temp1.zvk"))) {
            EXPECT_FALSE(fs::exists(dir.file("log_new.adi")));
        }
        // The record file holds whole records: all of them once the split
        // has begun, else those before the stop.
        const std::string records = test::readFile(dir.file("temp.zvk"));
        const std::string all = c.bytes.substr(c.bytes.find(test::kHeader) + test::kHeader.size());
        if (fs::exists(dir.file("temp1.zvk"))) {
            EXPECT_TRUE(records == all);
        } else {
            EXPECT_EQ(all.compare(0, records.size(), records), 0);
            EXPECT_TRUE(records.empty() || records.ends_with("\r\n"));
            std::printf("[ note ] %s: %zu bytes of records written\n", c.phase, records.size());
        }
        // Everything was closed: the next run replaces it all.
        expectCleanRun(dir, log);
        EXPECT_EQ(outputs(dir), freshOutputs(c.bytes));
    }
}

TEST(Faults, SecondRunReplacesTheFirst) {
    test::TempDir dir;
    const std::string log = dir.file("log.adi");
    const std::string bytes = makeLog(200, 3);
    test::writeFile(log, bytes);
    ASSERT_EQ(runCli({"--quiet", "--seconds", "0", log}).exitCode, 0);
    // Stale work files from an interrupted run are replaced as well.
    test::writeFile(dir.file("temp.zvk"), "stale\r\n");
    test::writeFile(dir.file("temp1.zvk"), "stale\r\n");
    const std::vector<std::string> first = outputs(dir);
    expectCleanRun(dir, log, {});
    const std::vector<std::string> second = outputs(dir);
    EXPECT_EQ(second, freshOutputs(bytes));
    EXPECT_NE(second, first);
    EXPECT_EQ(dir.list(),
              (std::vector<std::string>{"log.adi", "log_dupe.adi", "log_dupe_with_change_time.adi",
                                        "log_new.adi"}));
    EXPECT_EQ(test::readFile(log), bytes);
}

}  // namespace
}  // namespace kmv
