#include "support/cli_runner.h"

#include <malloc.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "support/test_util.h"

namespace kmv::test {
namespace {

struct Nobody {
    uid_t uid = 0;
    gid_t gid = 0;
    bool found = false;
};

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
        if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) {
            ::_exit(97);
        }
        if (options.fileSizeLimit > 0) {
            const rlimit limit{options.fileSizeLimit, options.fileSizeLimit};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                ::_exit(96);
            }
        }
        if (options.asNobody && ::geteuid() == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setresgid(user.gid, user.gid, user.gid) != 0 ||
                ::setresuid(user.uid, user.uid, user.uid) != 0) {
                ::_exit(95);
            }
        }
        if (!options.workingDir.empty() && ::chdir(options.workingDir.c_str()) != 0) {
            ::_exit(94);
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

}  // namespace kmv::test
