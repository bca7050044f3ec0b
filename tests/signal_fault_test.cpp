// Stopping and finishing under pressure: a stop request met while a huge
// line is read, Ctrl-C, SIGTERM and SIGHUP (and a second signal while the
// run stops), a system that refuses helper threads, and a summary that
// cannot be written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "search/run.h"
#include "support/cli_runner.h"
#include "support/test_util.h"

namespace kmv {
namespace {

namespace fs = std::filesystem;
using test::CliOptions;
using test::CliResult;
using test::runCli;

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A line of eight read blocks without a line end.
const std::string kHugeLine(8 * kIoBlockBytes, 'x');

TEST(StopRequests, ReachTheCountTheHeaderScanAndTheAssemblyOfAHugeLine) {
    struct Case {
        const char* where;
        std::string log;
        std::function<bool(const test::RecordingHost&)> requestNow;
        bool answer;
        Outcome outcome;
        std::vector<std::string> files;
        std::int64_t maximum;  // the progress maximum: 100 before the count ends
    };
    const std::vector<Case> cases = {
        {"line count",
         kHugeLine,
         [](const auto& h) { return !h.visible_; },
         true,
         Outcome::Stopped,
         {"log.adi"},
         100},
        {"header scan",
         kHugeLine,
         [](const auto& h) { return h.visible_; },
         true,
         Outcome::Stopped,
         {"log.adi"},
         1},
        // Declined: the run reads on, and takes the stop its rules give.
        {"header scan, declined",
         kHugeLine,
         [](const auto& h) { return h.visible_; },
         false,
         Outcome::MissingHeader,
         {"log.adi"},
         1},
        // A line that never completes a record has no record poll point.
        {"record assembly",
         test::kHeader + "<CALL:1>A" + kHugeLine,
         [](const auto& h) { return h.status_ == text::kAssembling; },
         true,
         Outcome::Stopped,
         {"log.adi", "temp.zvk"},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        test::TempDir dir;
        test::writeFile(dir.file("log.adi"), c.log);
        test::RecordingHost host;
        host.answerStop = c.answer;
        int requestedAt = 0;
        host.onEvents = [&](test::RecordingHost& h) {
            if (requestedAt == 0 && c.requestNow(h)) {
                h.breakRequest = true;
                requestedAt = h.events;
            }
        };
        kmv::Run run(host);
        EXPECT_EQ(run.start(dir.file("log.adi")).outcome, c.outcome);
        EXPECT_EQ(host.confirmations, 1);
        EXPECT_EQ(dir.list(), c.files);
        EXPECT_EQ(host.maximum_, c.maximum);
        EXPECT_FALSE(host.breakEnabled_);
        EXPECT_FALSE(host.visible_);
        if (c.outcome == Outcome::Stopped) {
            // At the very point of the request: the rest of the line was
            // never read.
            EXPECT_EQ(host.events, requestedAt);
            EXPECT_EQ(host.status_, "");
            EXPECT_TRUE(host.messages.empty());
            if (c.files.size() > 1) {
                EXPECT_EQ(test::readFile(dir.file("temp.zvk")), "");
            }
        } else {
            // The host was called between the blocks of the count and of
            // the scan alike.
            EXPECT_GE(host.events, 14);
        }
    }
}

TEST(StopRequests, ARequestLeftFromAnEarlierRunIsNotSeenByTheCount) {
    test::TempDir dir;
    const std::string record =
        "<CALL:1>A<QSO_DATE:8>20240315<TIME_ON:4>1200<BAND:3>20M<MODE:3>SSB<EOR>";
    test::writeFile(dir.file("log.adi"), kHugeLine + "\r\n" + test::kHeader + record + "\r\n");
    test::RecordingHost host;
    host.breakRequest = true;
    kmv::Run run(host);
    EXPECT_EQ(run.start(dir.file("log.adi")).outcome, Outcome::Completed);
    EXPECT_EQ(host.confirmations, 0);
}

// The log is given to "nobody" when the tests run as root, so that a run
// under a process limit is not exempt from it.
class CliRun : public ::testing::Test {
  protected:
    void SetUp() override {
        if (test::canDropPrivileges()) {
            test::giveToNobody(dir.path().string());
        }
    }
    void write(const std::string& bytes) {
        test::writeFile(log, bytes);
        ::chmod(log.c_str(), 0644);
    }

    test::TempDir dir;
    const std::string log = dir.file("log.adi");
};

struct StopSignal {
    int number;
    int exitCode;
};
const std::vector<StopSignal> kStopSignals = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}};

// Sends the signal once the program handles it and `ready` holds (or at
// once), `repeats` more times right after it.
CliOptions signalWhen(int number, std::function<bool()> ready, int repeats = 0) {
    CliOptions o;
    o.whileRunning = [=](pid_t pid) {
        test::waitFor([&] { return test::catchesSignal(pid, number); });
        if (ready) {
            test::waitFor(ready);
        }
        ::kill(pid, number);
        for (int i = 0; i < repeats; ++i) {
            // Apart, so that the program takes each one on its own.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            ::kill(pid, number);
        }
    };
    return o;
}

TEST_F(CliRun, EveryStopSignalEndsTheHeaderScanOfAHugeLine) {
    // Sent as soon as the program handles it, long before the count and
    // the scan of this line could end (exit 3, no header): caught between
    // two blocks, before anything is written.
    write(std::string(32 << 20, 'x'));
    for (const StopSignal& s : kStopSignals) {
        SCOPED_TRACE(s.number);
        const CliResult r = runCli({"--quiet", log}, signalWhen(s.number, nullptr));
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.exitCode, s.exitCode) << r.err;
        EXPECT_EQ(r.out + r.err, "");
        EXPECT_EQ(dir.list(), std::vector<std::string>{"log.adi"});
    }
}

// Whole lines only: every file ends with a line end, and the pair file's
// lines after its header come in QSO1 / DUPE pairs.
void expectWholeEntries(const test::TempDir& dir) {
    for (const std::string& file : test::outputs(dir)) {
        EXPECT_TRUE(file.ends_with("\r\n"));
    }
    std::istringstream pairs(test::readFile(dir.file("log_dupe.adi")));
    std::string line;
    int index = 0;
    while (std::getline(pairs, line)) {
        if (++index > 5) {
            EXPECT_TRUE(line.starts_with(index % 2 == 0 ? "QSO1 " : "DUPE ")) << index;
        }
    }
    EXPECT_EQ(index % 2, 1);
}

TEST_F(CliRun, EveryStopSignalIsAConfirmedStopThatMoreSignalsDoNotCut) {
    const std::string bytes = test::makeLog(250000, 2);
    const std::vector<std::string> completed = test::freshOutputs(bytes);
    write(bytes);
    auto pairing = [&] {
        std::error_code ec;
        return fs::file_size(dir.file("log_dupe.adi"), ec) > 300 && !ec;
    };
    for (const StopSignal& s : kStopSignals) {
        SCOPED_TRACE(s.number);
        for (const std::string& name : dir.list()) {
            if (name != "log.adi") {
                fs::remove(dir.file(name));
            }
        }
        const CliResult r = runCli({"--quiet", log}, signalWhen(s.number, pairing, 2));
        if (r.exitCode == 0) {
            std::printf("[ note ] the run completed before signal %d\n", s.number);
            continue;
        }
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.exitCode, s.exitCode) << r.err;
        EXPECT_EQ(r.out + r.err, "");
        EXPECT_TRUE(fs::exists(dir.file("temp.zvk")));
        EXPECT_TRUE(fs::exists(dir.file("temp1.zvk")));
        expectWholeEntries(dir);
    }
    // A hang-up that was ignored when the program started (nohup) stays
    // ignored.
    CliOptions nohup = signalWhen(SIGHUP, [&] { return fs::exists(dir.file("temp.zvk")); });
    nohup.inChild = [] { ::signal(SIGHUP, SIG_IGN); };
    const CliResult r = runCli({"--quiet", log}, nohup);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(test::outputs(dir), completed);
    EXPECT_EQ(test::readFile(log), bytes);
}

// Sets a limit in the child; a hard limit of 0 keeps the one in force.
void limit(int resource, rlim_t soft, rlim_t hard = 0) {
    rlimit value{};
    ::getrlimit(resource, &value);
    value.rlim_cur = soft;
    if (hard != 0) {
        value.rlim_max = hard;
    }
    if (::setrlimit(resource, &value) != 0) {
        ::_exit(94);
    }
}

TEST_F(CliRun, HelperThreadsThatCannotStartAreDoneWithout) {
    // Enough calls for several census batches and field-reading chunks.
    const std::string bytes = test::makeLog(20000, 3);
    const std::vector<std::string> completed = test::freshOutputs(bytes);
    write(bytes);
    struct Case {
        const char* what;
        std::function<void()> inChild;
    };
    const std::vector<Case> cases = {
        // Counted per user, and root is exempt: the run is nobody's.
        {"one process",
         [] {
             limit(RLIMIT_NPROC, 1, 1);
#if defined(__SANITIZE_ADDRESS__)
             // The leak check at exit needs a process of its own.
             ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
#endif
         }},
#if !defined(KMV_TEST_SANITIZED)
        // A thread's stack is as large as the stack limit: 1 GB, which the
        // address space cannot hold. (The sanitizers need far more.)
        {"no room for a stack",
         [] {
             limit(RLIMIT_STACK, rlim_t{1} << 30);
             limit(RLIMIT_AS, rlim_t{512} << 20, rlim_t{512} << 20);
         }},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CliOptions o;
        o.asNobody = true;
        o.inChild = c.inChild;
        const CliResult r = runCli({"--quiet", log}, o);
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(dir.list(),
                  (std::vector<std::string>{"log.adi", "log_dupe.adi",
                                            "log_dupe_with_change_time.adi", "log_new.adi"}));
        EXPECT_EQ(test::outputs(dir), completed);
    }
}

TEST_F(CliRun, ASummaryThatCannotBeWrittenIsAFailure) {
    const std::string bytes = test::makeLog(300, 3);
    const std::vector<std::string> completed = test::freshOutputs(bytes);
    write(bytes);
    auto brokenPipe = [] {
        int ends[2];
        if (::pipe(ends) != 0 || ::dup2(ends[1], STDOUT_FILENO) < 0) {
            ::_exit(93);
        }
        ::close(ends[0]);
        ::close(ends[1]);
    };
    struct Case {
        const char* what;
        std::function<void()> inChild;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"closed", [] { ::close(STDOUT_FILENO); }, "Bad file descriptor"},
        {"full", [] { ::dup2(::open("/dev/full", O_WRONLY), STDOUT_FILENO); },
         "No space left on device"},
        {"broken pipe", brokenPipe, "Broken pipe"},
        {"broken pipe, SIGPIPE ignored",
         [=] {
             ::signal(SIGPIPE, SIG_IGN);
             brokenPipe();
         },
         "Broken pipe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CliOptions o;
        o.inChild = c.inChild;
        const CliResult r = runCli({"--quiet", log}, o);
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(has(r.err, "Cannot write the summary to standard output: " + c.reason))
            << r.err;
        // The files stay as the completed run wrote them.
        EXPECT_EQ(dir.list(),
                  (std::vector<std::string>{"log.adi", "log_dupe.adi",
                                            "log_dupe_with_change_time.adi", "log_new.adi"}));
        EXPECT_EQ(test::outputs(dir), completed);
    }
}

}  // namespace
}  // namespace kmv
