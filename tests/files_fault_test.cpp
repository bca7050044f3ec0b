// The run's files among other things in the file system: a second run in the
// same folder, links and special files at the run's own names, outputs and
// work files removed or replaced while the run goes on, and logs that are no
// regular files. Nothing outside the log's folder may be touched, and what the
// run reads and writes must be the files it made.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/failure.h"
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

const std::vector<std::string> kOutputNames = {"log_dupe.adi", "log_dupe_with_change_time.adi",
                                               "log_new.adi"};
const std::vector<std::string> kWorkNames = {"temp.zvk", "temp1.zvk"};
const std::vector<std::string> kLogAndOutputs = {"log.adi", "log_dupe.adi",
                                                 "log_dupe_with_change_time.adi", "log_new.adi"};

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Each name in the folder with its size.
std::vector<std::string> sizes(const test::TempDir& dir) {
    std::vector<std::string> out;
    for (const std::string& name : dir.list()) {
        std::error_code ec;
        out.push_back(name + " " + std::to_string(fs::file_size(dir.file(name), ec)));
    }
    return out;
}

// True once the child has ended (and waits to be reaped).
bool ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string all;
    std::getline(stat, all);
    const std::size_t close = all.rfind(") ");
    return close == std::string::npos || all[close + 2] == 'Z';
}

// A child that waits on a pipe or a device must show as a failed test, not
// hang the tests: it is killed after ten seconds.
CliOptions bounded(const std::string& workingDir = {}) {
    CliOptions o;
    o.workingDir = workingDir;
    o.whileRunning = [](pid_t pid) {
        for (int i = 0; i < 10000 && !ended(pid); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (!ended(pid)) {
            ::kill(pid, SIGKILL);
        }
    };
    return o;
}

// A listening socket bound at a path, for as long as it lives.
class Socket {
  public:
    explicit Socket(const std::string& path) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0)
            << path;
        ::listen(fd_, 1);
    }
    ~Socket() { ::close(fd_); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

  private:
    int fd_;
};

TEST(OneRunPerFolder, ASecondRunFailsAtOnceAndTheFirstIsUndisturbed) {
    const std::string bytes = test::makeLog(100000, 3);
    const std::vector<std::string> expected = test::freshOutputs(bytes);
    struct Case {
        const char* what;
        bool otherLog;
        bool bareName;  // given from the folder itself
    };
    for (const Case& c : {Case{"the same log", false, false}, Case{"another log", true, false},
                          Case{"another log, by its bare name", true, true}}) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        const std::string log = dir.file("log.adi");
        test::writeFile(log, bytes);
        const std::string other = test::makeLog(30, 3);
        if (c.otherLog) {
            test::writeFile(dir.file("other.adi"), other);
        }
        CliResult second;
        std::vector<std::string> before, after;
        CliOptions o;
        o.whileRunning = [&](pid_t pid) {
            // Held still while it holds the folder, so that the second run
            // surely meets it.
            ASSERT_TRUE(test::waitFor([&] { return fs::exists(dir.file("temp.zvk")); }));
            ::kill(pid, SIGSTOP);
            before = sizes(dir);
            CliOptions there;
            std::string path = log;
            if (c.bareName) {
                there.workingDir = dir.path().string();
                path = "other.adi";
            } else if (c.otherLog) {
                path = dir.file("other.adi");
            }
            second = runCli({"--quiet", path}, there);
            after = sizes(dir);
            ::kill(pid, SIGCONT);
        };
        const CliResult first = runCli({"--quiet", log}, o);

        EXPECT_EQ(second.exitCode, 1) << second.err;
        EXPECT_EQ(second.out, "");
        EXPECT_TRUE(has(second.err, c.bareName ? "A search is already running in the current folder"
                                               : "A search is already running in the folder \"" +
                                                     dir.path().string() + "/\""))
            << second.err;
        EXPECT_EQ(after, before) << "the second run touched the folder";

        EXPECT_EQ(first.exitCode, 0) << first.err;
        EXPECT_EQ(test::outputs(dir), expected);
        std::vector<std::string> left = kLogAndOutputs;
        if (c.otherLog) {
            left.push_back("other.adi");
            EXPECT_EQ(test::readFile(dir.file("other.adi")), other);
        }
        std::sort(left.begin(), left.end());
        EXPECT_EQ(dir.list(), left);
        EXPECT_EQ(test::readFile(log), bytes);
    }
}

TEST(OneRunPerFolder, AKilledRunLeavesNoLockBehind) {
    const std::string bytes = test::makeLog(100000, 3);
    test::TempDir dir;
    const std::string log = dir.file("log.adi");
    test::writeFile(log, bytes);
    CliOptions o;
    o.whileRunning = [&](pid_t pid) {
        ASSERT_TRUE(test::waitFor([&] { return fs::exists(dir.file("temp.zvk")); }));
        ::kill(pid, SIGKILL);
    };
    EXPECT_EQ(runCli({"--quiet", log}, o).signal, SIGKILL);
    EXPECT_TRUE(fs::exists(dir.file("temp.zvk")));
    const CliResult next = runCli({"--quiet", log});
    EXPECT_EQ(next.exitCode, 0) << next.err;
    EXPECT_EQ(test::outputs(dir), test::freshOutputs(bytes));
    EXPECT_EQ(dir.list(), kLogAndOutputs);
}

TEST(OneRunPerFolder, HoldsInOneProcessTooAndEndsWithTheRun) {
    // The window runs the engine in its own process: a run started there
    // while another holds the folder fails the same way.
    test::TempDir dir;
    test::writeFile(dir.file("log.adi"), test::makeLog(30, 3));
    test::writeFile(dir.file("other.adi"), test::makeLog(12, 3));
    test::RecordingHost host;
    test::RecordingHost inner;
    RunResult second;
    host.onEvents = [&](test::RecordingHost&) {
        if (inner.messages.empty()) {
            kmv::Run run(inner);
            second = run.start(dir.file("other.adi"));
        }
    };
    kmv::Run run(host);
    EXPECT_EQ(run.start(dir.file("log.adi")).outcome, Outcome::Completed);
    const std::string busy =
        "A search is already running in the folder \"" + dir.path().string() + "/\"";
    EXPECT_EQ(second.outcome, Outcome::Failed);
    EXPECT_EQ(second.message, busy);
    EXPECT_EQ(inner.messages,
              (std::vector<std::pair<MessageKind, std::string>>{{MessageKind::Failure, busy}}));
    EXPECT_FALSE(fs::exists(dir.file("other_new.adi")));
    // The lock went with the first run.
    test::RecordingHost later;
    EXPECT_EQ(kmv::Run(later).start(dir.file("other.adi")).outcome, Outcome::Completed);
}

enum class Thing { LinkToAFile, DanglingLink, HardLink, Pipe, Socket, Device };

struct ThingCase {
    Thing thing;
    const char* what;
};

const ThingCase kThings[] = {
    {Thing::LinkToAFile, "a link to a file elsewhere"},
    {Thing::DanglingLink, "a link to nothing elsewhere"},
    {Thing::HardLink, "another name of a file elsewhere"},
    {Thing::Pipe, "a named pipe"},
    {Thing::Socket, "a socket"},
    {Thing::Device, "a device"},
};

TEST(SpecialFiles, AtEachOfTheRunsNamesAreReplacedAndNothingElsewhereIsTouched) {
    const std::string bytes = test::makeLog(60, 3);
    const std::vector<std::string> expected = test::freshOutputs(bytes);
    const std::string precious = "precious bytes\r\n";
    std::vector<std::string> names = kWorkNames;
    names.insert(names.end(), kOutputNames.begin(), kOutputNames.end());
    for (const ThingCase& t : kThings) {
        for (const std::string& name : names) {
            for (const bool bareName : {false, true}) {
                SCOPED_TRACE(std::string(t.what) + " at " + name + (bareName ? ", bare name" : ""));
                test::TempDir dir;
                test::TempDir elsewhere;
                const std::string log = dir.file("log.adi");
                test::writeFile(log, bytes);
                const std::string file = elsewhere.file("precious");
                test::writeFile(file, precious);
                const std::string at = dir.file(name);
                std::unique_ptr<Socket> socket;
                switch (t.thing) {
                    case Thing::LinkToAFile:
                        fs::create_symlink(file, at);
                        break;
                    case Thing::DanglingLink:
                        fs::create_symlink(elsewhere.file("nothing"), at);
                        break;
                    case Thing::HardLink:
                        fs::create_hard_link(file, at);
                        break;
                    case Thing::Pipe:
                        ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0);
                        break;
                    case Thing::Socket:
                        socket = std::make_unique<Socket>(at);
                        break;
                    case Thing::Device:
                        // The null device: what the run would write there is
                        // lost.
                        if (::mknod(at.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0) {
                            std::printf("[ note ] no device node can be made here\n");
                            continue;
                        }
                        break;
                }
                const CliResult r =
                    bareName ? runCli({"--quiet", "log.adi"}, bounded(dir.path().string()))
                             : runCli({"--quiet", log}, bounded());
                EXPECT_EQ(r.signal, 0) << "the run hung";
                EXPECT_EQ(r.exitCode, 0) << r.err;
                EXPECT_EQ(r.err, "");
                EXPECT_EQ(test::outputs(dir), expected);
                EXPECT_EQ(dir.list(), kLogAndOutputs);
                for (const std::string& output : kOutputNames) {
                    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.file(output))));
                }
                EXPECT_EQ(test::readFile(file), precious);
                EXPECT_EQ(fs::hard_link_count(file), 1u);
                EXPECT_EQ(elsewhere.list(), std::vector<std::string>{"precious"});
                EXPECT_EQ(test::readFile(log), bytes);
            }
        }
    }
}

TEST(SpecialFiles, ALinkToTheLogAtOneOfTheRunsNamesIsStillRefused) {
    const std::string bytes = test::makeLog(30, 3);
    for (const bool hard : {false, true}) {
        test::TempDir dir;
        const std::string log = dir.file("log.adi");
        test::writeFile(log, bytes);
        if (hard) {
            fs::create_hard_link(log, dir.file("log_new.adi"));
        } else {
            fs::create_symlink(log, dir.file("temp.zvk"));
        }
        const CliResult r = runCli({"--quiet", log});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(has(r.err, "would be overwritten")) << r.err;
        EXPECT_EQ(test::readFile(log), bytes);
        EXPECT_EQ(dir.list().size(), 2u);
    }
}

TEST(SpecialFiles, ALogThatIsNoRegularFileIsRefusedBeforeAnythingIsWritten) {
    const std::string bytes = test::makeLog(30, 3);
    test::TempDir dir;
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);  // inherited by the runs, as from a shell
    ASSERT_EQ(::mkfifo(dir.file("fifo.adi").c_str(), 0666), 0);
    fs::create_symlink(dir.file("fifo.adi"), dir.file("link.adi"));
    const Socket socket(dir.file("socket.adi"));
    struct Case {
        std::string path;
        std::string workingDir;
    };
    const std::vector<Case> cases = {
        {dir.file("fifo.adi"), {}}, {"fifo.adi", dir.path().string()},
        {dir.file("link.adi"), {}}, {dir.file("socket.adi"), {}},
        {"/dev/zero", {}},          {"/dev/fd/" + std::to_string(pipeEnds[0]), {}},
    };
    const std::vector<std::string> before = dir.list();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const CliResult r = runCli({"--quiet", c.path}, bounded(c.workingDir));
        EXPECT_EQ(r.signal, 0) << "the run hung";
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(has(r.err, "\"" + c.path + "\"")) << r.err;
        EXPECT_TRUE(has(r.err, "not a regular file")) << r.err;
        EXPECT_EQ(dir.list(), before);
    }
    EXPECT_FALSE(fs::exists("/dev/temp.zvk"));
    EXPECT_FALSE(fs::exists("/dev/zero_new.adi"));
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);

    // A link to a regular log is read through; the run's files stand beside
    // the link.
    test::TempDir elsewhere;
    test::writeFile(elsewhere.file("real.adi"), bytes);
    fs::create_symlink(elsewhere.file("real.adi"), dir.file("log.adi"));
    const CliResult r = runCli({"--quiet", dir.file("log.adi")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(test::outputs(dir), test::freshOutputs(bytes));
    EXPECT_EQ(elsewhere.list(), std::vector<std::string>{"real.adi"});
}

// Three calls with a duplicate each, and a call worked once.
std::string smallLog() {
    std::string log = test::kHeader;
    for (const char* call : {"AA1", "BB2", "CC3", "DD4", "AA1", "BB2", "CC3", "AA1", "BB2"}) {
        log += "<CALL:3>";
        log += call;
        log += "<QSO_DATE:8>20240315<TIME_ON:6>120000<BAND:3>20M<MODE:3>SSB<EOR>\r\n";
    }
    return log;
}

// Acts once, at the nth pending-events point that the host sees with
// `status` shown.
void actAt(test::RecordingHost& host, const std::string& status, int nth,
           std::function<void()> act) {
    host.onEvents = [=, seen = 0, done = false](test::RecordingHost& h) mutable {
        if (!done && h.status_ == status && ++seen == nth) {
            done = true;
            act();
        }
    };
}

enum class Change { Removed, ReplacedByAFile, ReplacedByALink };

struct ChangeCase {
    Change change;
    const char* what;
};

const ChangeCase kChanges[] = {
    {Change::Removed, "removed"},
    {Change::ReplacedByAFile, "replaced by another file"},
    {Change::ReplacedByALink, "replaced by a link to a file elsewhere"},
};

// Makes the change at `path`; a replacing file holds `bytes` (a link leads
// to such a file in `elsewhere`).
void makeChange(Change change, const std::string& path, const std::string& bytes,
                const test::TempDir& elsewhere) {
    fs::remove(path);
    if (change == Change::ReplacedByAFile) {
        test::writeFile(path, bytes);
    } else if (change == Change::ReplacedByALink) {
        test::writeFile(elsewhere.file("other"), bytes);
        fs::create_symlink(elsewhere.file("other"), path);
    }
}

TEST(ChangesDuringTheRun, ARemovedOrReplacedOutputIsAFailureThatNamesIt) {
    struct When {
        const char* status;
        int nth;
    };
    // In the split, once the outputs exist; before the pairing appends to
    // them; and after it has opened them.
    const When whens[] = {{"Writing unique QSOs ...", 2},
                          {"Analizing multiple QSOs... [1/3]", 1},
                          {"Analizing multiple QSOs... [3/3]", 1}};
    const std::string theirs = "someone else's file\r\n";
    for (const std::string& name : kOutputNames) {
        for (const When& when : whens) {
            for (const ChangeCase& c : kChanges) {
                SCOPED_TRACE(name + " " + c.what + " at " + when.status);
                test::TempDir dir;
                test::TempDir elsewhere;
                test::writeFile(dir.file("log.adi"), smallLog());
                test::RecordingHost host;
                const std::string path = dir.file(name);
                actAt(host, when.status, when.nth,
                      [&] { makeChange(c.change, path, theirs, elsewhere); });
                const RunResult r = kmv::Run(host).start(dir.file("log.adi"));
                EXPECT_EQ(r.outcome, Outcome::Failed);
                EXPECT_TRUE(has(r.message, "\"" + path + "\"")) << r.message;
                if (c.change == Change::Removed) {
                    EXPECT_TRUE(has(r.message, "was removed or replaced") ||
                                has(r.message, "No such file or directory"))
                        << r.message;
                } else {
                    EXPECT_TRUE(has(r.message, "was removed or replaced")) << r.message;
                    const std::string other =
                        c.change == Change::ReplacedByAFile ? path : elsewhere.file("other");
                    EXPECT_EQ(test::readFile(other), theirs) << "written through";
                }
                ASSERT_FALSE(host.messages.empty());
                EXPECT_EQ(host.messages.back().first, MessageKind::Failure);
                // A failed run leaves its work files.
                EXPECT_TRUE(fs::exists(dir.file("temp.zvk")));
            }
        }
    }
}

TEST(ChangesDuringTheRun, AReplacedWorkFileIsNotReadThrough) {
    // The replacement holds the very bytes the run wrote: only a run that
    // reads the file it wrote, and no other, notices.
    struct Case {
        const char* name;
        const char* status;  // the change comes at the first point with it
    };
    // The record file before the split reads it; the repeat file between
    // two pairing batches (one call each).
    const Case cases[] = {{"temp.zvk", "Writing unique QSOs ..."},
                          {"temp1.zvk", "Analizing multiple QSOs... [2/3]"}};
    for (const Case& w : cases) {
        for (const ChangeCase& c : kChanges) {
            if (c.change == Change::Removed) {
                continue;
            }
            SCOPED_TRACE(std::string(w.name) + " " + c.what);
            test::TempDir dir;
            test::TempDir elsewhere;
            test::writeFile(dir.file("log.adi"), smallLog());
            test::RecordingHost host;
            const std::string path = dir.file(w.name);
            actAt(host, w.status, 1,
                  [&] { makeChange(c.change, path, test::readFile(path), elsewhere); });
            const RunResult r =
                kmv::Run(host, RunTuning{.pairingBatchBytes = 1}).start(dir.file("log.adi"));
            EXPECT_EQ(r.outcome, Outcome::Failed);
            EXPECT_EQ(r.message,
                      "The work file \"" + path + "\" changed while the search was running");
        }
    }
}

TEST(ChangesDuringTheRun, AFolderLinkTurnedElsewhereLeavesThatFolderAlone) {
    // The log is reached through a link to its folder, turned to another
    // folder (where another run could be going on) in the split, before the
    // outputs are made, and in the pairing, before they are appended to.
    const char* const whens[] = {"Writing unique QSOs ...", "Analizing multiple QSOs... [1/3]"};
    for (const char* when : whens) {
        SCOPED_TRACE(when);
        test::TempDir root;
        fs::create_directory(root.path() / "ours");
        fs::create_directory(root.path() / "theirs");
        test::writeFile(root.file("ours/log.adi"), smallLog());
        std::vector<std::string> theirs = kLogAndOutputs;
        theirs.insert(theirs.end(), kWorkNames.begin(), kWorkNames.end());
        std::sort(theirs.begin(), theirs.end());
        for (const std::string& name : theirs) {
            test::writeFile(root.file("theirs/" + name), "theirs: " + name);
        }
        fs::create_directory_symlink("ours", root.path() / "link");
        test::RecordingHost host;
        actAt(host, when, 1, [&] {
            fs::create_directory_symlink("theirs", root.path() / "turned");
            fs::rename(root.path() / "turned", root.path() / "link");
        });
        const RunResult r = kmv::Run(host).start(root.file("link/log.adi"));
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(root.path() / "theirs")) {
            left.push_back(entry.path().filename().string());
            EXPECT_EQ(test::readFile(entry.path().string()), "theirs: " + left.back());
        }
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, theirs);
        if (r.outcome == Outcome::Completed) {
            for (const std::string& name : kOutputNames) {
                EXPECT_TRUE(fs::is_regular_file(root.path() / "ours" / name)) << name;
            }
            for (const std::string& name : kWorkNames) {
                EXPECT_FALSE(fs::exists(root.path() / "ours" / name)) << name;
            }
        } else {
            EXPECT_EQ(r.outcome, Outcome::Failed) << r.message;
        }
    }
}

TEST(ChangesDuringTheRun, AReopenOpensNothingSwappedInAtTheName) {
    // A pipe stands in for a device (opening a serial port may key a
    // transmitter): a second program's end of it waits in its open until
    // this one opens the other end, and so sees any open. The name flips
    // between the run's file and the pipe, as fast as it can, while the run
    // reopens its file again and again.
    struct Case {
        const char* what;
        int watcherFlags;  // the other end's
        std::function<bool(const std::string&, const FileId&)> reopen;
    };
    const Case cases[] = {
        {"read back", O_WRONLY,
         [](const std::string& path, const FileId& id) {
             InFile in;
             return in.openWritten(path, id);
         }},
        {"appended to", O_RDONLY,
         [](const std::string& path, const FileId& id) {
             OutFile out;
             return out.reopen(path, id);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        const std::string path = dir.file("temp1.zvk");
        OutFile ours;
        ours.create(path);
        ours.write("written\r\n");
        ours.close();
        fs::create_hard_link(path, dir.file("ours"));
        const std::string pipe = dir.file("pipe");
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);

        std::atomic<bool> stop{false};
        std::atomic<bool> watcherDone{false};
        std::atomic<int> opens{0};
        std::thread watcher([&] {
            for (;;) {
                const int fd = ::open(pipe.c_str(), c.watcherFlags | O_CLOEXEC);
                if (fd >= 0) {
                    ::close(fd);
                }
                if (stop) {
                    break;
                }
                if (fd >= 0) {
                    ++opens;
                }
            }
            watcherDone = true;
        });
        std::thread swapper([&] {
            const std::string step = dir.file("step");
            while (!stop) {
                for (const std::string& from : {pipe, dir.file("ours")}) {
                    if (::link(from.c_str(), step.c_str()) == 0) {
                        ::rename(step.c_str(), path.c_str());
                    }
                }
            }
        });
        int reopened = 0;
        for (int i = 0; i < 20000 && opens == 0; ++i) {
            try {
                reopened += c.reopen(path, ours.id()) ? 1 : 0;
            } catch (const Failure&) {
                // The name missing for a moment.
            }
        }
        stop = true;
        swapper.join();
        // The watcher waits in its open until the pipe's other end opens.
        const int wake = (c.watcherFlags == O_WRONLY ? O_RDONLY : O_WRONLY) | O_NONBLOCK;
        while (!watcherDone) {
            const int fd = ::open(pipe.c_str(), wake | O_CLOEXEC);
            if (fd >= 0) {
                ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        watcher.join();
        EXPECT_EQ(opens, 0) << "the pipe was opened";
        EXPECT_GT(reopened, 0) << "the run's own file was never reopened";
    }
}

TEST(SetUp, ANameTooLongForAnOutputFailsBeforeTheLogIsRead) {
    // 244 bytes: the pair file's name (249) fits the usual limit of 255, the
    // time-synced file's (266) does not.
    test::TempDir dir;
    const std::string stem(240, 'n');
    test::writeFile(dir.file(stem + ".adi"), smallLog());
    test::RecordingHost host;
    const RunResult r = kmv::Run(host).start(dir.file(stem + ".adi"));
    EXPECT_EQ(r.outcome, Outcome::Failed);
    EXPECT_EQ(r.message, "Cannot create \"" + dir.file(stem + "_dupe_with_change_time.adi") +
                             "\": File name too long");
    EXPECT_EQ(host.maximum_, 100) << "the log was counted";
    EXPECT_EQ(dir.list(), std::vector<std::string>{stem + ".adi"});
}

}  // namespace
}  // namespace kmv
