// Runs the command-line program as a child process the way a user's machine
// might: as another user, under a file-size limit, with a hand on Ctrl-C.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kmv::test {

struct CliOptions {
    // Run as the unprivileged user "nobody" (only when the tests run as
    // root, for whom file permissions do not bind).
    bool asNobody = false;
    // RLIMIT_FSIZE for the child, in bytes (0: none).
    std::uint64_t fileSizeLimit = 0;
    // Called with the child's pid while it runs.
    std::function<void(pid_t)> whileRunning;
    // The child's current folder (empty: the tests' own).
    std::string workingDir;
};

struct CliResult {
    int exitCode = -1;  // -1 when the child did not exit normally
    int signal = 0;     // the signal that ended it, if any
    std::string out, err;
    long maxRssKb = 0;  // the child's peak resident memory
};

CliResult runCli(const std::vector<std::string>& args, const CliOptions& options = {});

// True when the tests run as root and can hand a run to "nobody".
bool canDropPrivileges();
// Gives a path to "nobody" (chown), so that user may write it.
void giveToNobody(const std::string& path);

}  // namespace kmv::test
