// Runs the command-line program as a child process the way a user's machine
// might: as another user, under a file-size limit, with a hand on Ctrl-C.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kmv::test {

class TempDir;

struct CliOptions {
    // Run as the unprivileged user "nobody" (only when the tests run as
    // root, for whom file permissions do not bind).
    bool asNobody = false;
    // RLIMIT_FSIZE for the child, in bytes (0: none).
    std::uint64_t fileSizeLimit = 0;
    // Called in the child just before the program starts, after the switch
    // to "nobody": limits, standard output, signals to ignore. The child
    // starts with the signals a terminal gives (none ignored or blocked).
    std::function<void()> inChild;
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

// Whether the process `pid` has installed its own handler for the signal.
bool catchesSignal(pid_t pid, int number);

// `count` records, one per CR LF line, after kHeader; every
// `repeatEvery`-th record (0: none) is a duplicate of the record before it
// (same call, 30 s later).
std::string makeLog(int count, int repeatEvery = 0);

// The three outputs of the log "log.adi" in `dir`: new log, pair file,
// time-synced file.
std::vector<std::string> outputs(const TempDir& dir);
// The outputs of a completed run of `bytes` in a fresh folder: what a run
// over the leftovers of a stopped or failed one must give.
std::vector<std::string> freshOutputs(const std::string& bytes);

// Waits (up to about five seconds) until `ready` holds.
bool waitFor(const std::function<bool()>& ready);

// True when the tests run as root and can hand a run to "nobody".
bool canDropPrivileges();
// Gives a path to "nobody" (chown), so that user may write it.
void giveToNobody(const std::string& path);

}  // namespace kmv::test
