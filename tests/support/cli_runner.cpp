/*
 * Runs the program at KMV_CLI in a forked child and collects its exit code or signal, its output
 * and its peak memory. runCli settles paths and user ids before the fork; the child then sets up
 * streams, limit, user, folder and signals in that order and calls execv, while the parent runs
 * the caller's hook and waits. The other functions build logs, read output files back or watch a
 * running process.
 */
#include "support/cli_runner.h"

#include <malloc.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "support/test_util.h"

namespace kmv::test {
namespace {

struct Nobody {
    uid_t uid = 0;
    gid_t gid = 0;
    bool found = false;
};

// Copies the ids out because getpwnam returns storage that a later call may overwrite. Without
// such a user the ids stay 0, so canDropPrivileges has to be asked first.
Nobody nobody() {
    Nobody n;
    if (const passwd* pw = ::getpwnam("nobody")) {
        n.uid = pw->pw_uid;
        n.gid = pw->pw_gid;
        n.found = true;
    }
    return n;
}

}  // namespace

// Gives false as well when the status file cannot be opened, so it can be polled through waitFor.
bool catchesSignal(pid_t pid, int number) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigCgt:", 0) == 0) {
            // The mask is hexadecimal with signal n at bit n - 1: SIGINT, number 2, is caught when
            // 0x2 is set.
            const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
            return (mask >> (number - 1) & 1) != 0;
        }
    }
    return false;
}

bool canDropPrivileges() {
    return ::geteuid() == 0 && nobody().found;
}

void giveToNobody(const std::string& path) {
    const Nobody n = nobody();
    if (::chown(path.c_str(), n.uid, n.gid) != 0) {
        throw std::runtime_error("cannot chown " + path);
    }
}

CliResult runCli(const std::vector<std::string>& args, const CliOptions& options) {
    // Standard output and error go to files of a folder of their own, which
    // the run's user need not reach: they are opened before the switch.
    static TempDir streams;
    static int counter = 0;
    const std::string number = std::to_string(counter++);
    const std::string outPath = streams.file("out." + number);
    const std::string errPath = streams.file("err." + number);
    const Nobody user = nobody();
    // A forked child starts out holding its parent's resident pages, and they
    // count in the child's peak memory: give back what earlier tests freed.
    ::malloc_trim(0);
    const pid_t pid = ::fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Exit codes 94 to 98 tell which step before the program failed. _exit leaves the exit
        // handlers and buffers copied from the parent alone.
        if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) {
            ::_exit(97);
        }
        if (options.fileSizeLimit > 0) {
            const rlimit limit{options.fileSizeLimit, options.fileSizeLimit};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                ::_exit(96);
            }
        }
        // Groups go first and the user id last, since a process that has given up root may no
        // longer change its groups.
        if (options.asNobody && ::geteuid() == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setresgid(user.gid, user.gid, user.gid) != 0 ||
                ::setresuid(user.uid, user.uid, user.uid) != 0) {
                ::_exit(95);
            }
        }
        if (!options.workingDir.empty() && ::chdir(options.workingDir.c_str()) != 0) {
            ::_exit(94);
        }
        // Whatever the test runner ignores or blocks, the program starts as
        // it would from a terminal.
        for (const int number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
            ::signal(number, SIG_DFL);
        }
        // Blocked and ignored signals both survive execv. inChild comes after this reset, so what
        // it ignores stays ignored.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        if (options.inChild) {
            options.inChild();
        }
        std::vector<std::string> copy = args;
        std::string program = KMV_CLI;
        std::vector<char*> argv{program.data()};
        for (auto& a : copy) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(98);
    }
    // Runs before the wait, so the pid still belongs to this child even if it has already ended.
    if (options.whileRunning) {
        options.whileRunning(pid);
    }
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0) {
    }
    CliResult r;
    if (WIFEXITED(status)) {
        r.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        r.signal = WTERMSIG(status);
    }
    r.maxRssKb = usage.ru_maxrss;
    r.out = readFile(outPath);
    r.err = readFile(errPath);
    std::filesystem::remove(outPath);
    std::filesystem::remove(errPath);
    return r;
}

std::string makeLog(int count, int repeatEvery) {
    std::string log = kHeader;
    for (int i = 0; i < count; ++i) {
        // With repeatEvery 3, records 2, 5 and 8, counted from 0, repeat 1, 4 and 7.
        const bool repeat = repeatEvery > 0 && i % repeatEvery == repeatEvery - 1;
        const int station = repeat ? i - 1 : i;
        // Appended piece by piece: g++ 12 warns falsely on "literal" + string.
        const std::string number = std::to_string(100000 + station);
        log += "<CALL:";
        // The extra 1 counts the "K": station 0 is written "<CALL:7>K100000".
        log += std::to_string(number.size() + 1);
        log += ">K";
        log += number;
        log += "<QSO_DATE:8>20240315<TIME_ON:6>" + std::string(repeat ? "120030" : "120000");
        log += "<BAND:3>20M<MODE:3>SSB<RST_SENT:2>59<EOR>\r\n";
    }
    return log;
}

std::vector<std::string> outputs(const TempDir& dir) {
    return {readFile(dir.file("log_new.adi")), readFile(dir.file("log_dupe.adi")),
            readFile(dir.file("log_dupe_with_change_time.adi"))};
}

std::vector<std::string> freshOutputs(const std::string& bytes) {
    TempDir fresh;
    writeFile(fresh.file("log.adi"), bytes);
    const CliResult r = runCli({"--quiet", fresh.file("log.adi")});
    if (r.exitCode != 0) {
        throw std::runtime_error("a run in a fresh folder failed: " + r.err);
    }
    return outputs(fresh);
}

bool waitFor(const std::function<bool()>& ready) {
    // The condition is asked before each sleep, so one that already holds costs no wait.
    for (int i = 0; i < 5000; ++i) {
        if (ready()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

}  // namespace kmv::test
