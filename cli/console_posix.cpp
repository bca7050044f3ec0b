#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

#include "cli/console.h"

namespace kmv::cli {
namespace {

// The first stop signal received (SIGINT, SIGTERM or SIGHUP); 0 while none.
std::atomic<int> gStopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void onStopSignal(int signal) {
    int none = 0;
    gStopSignal.compare_exchange_strong(none, signal, std::memory_order_relaxed);
}

}  // namespace

void prepareStandardStreams() {
    // A standard stream that was closed (`>&-`) must not lend its number to a
    // file that the run opens: the summary or a progress bar would be written
    // into that file. /dev/null, opened for reading only, takes the number, so
    // that writing there fails as it would on the closed stream.
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        const int held = ::open("/dev/null", O_RDONLY);
        if (held >= 0 && held != fd) {
            ::dup2(held, fd);
            ::close(held);
        }
    }
    // Writing to a pipe whose reader has gone fails with EPIPE, which is
    // reported, instead of ending the program at once.
    std::signal(SIGPIPE, SIG_IGN);
}

// Ctrl-C (SIGINT), SIGTERM and SIGHUP ask the run to stop: it stops at its
// next poll point, flushes and closes its files there, and the program exits
// with 128 + the signal's number. A second signal while the run stops changes
// nothing: ending the program then would lose the buffered writes and leave
// files cut in the middle of a record. A signal that was ignored when the
// program started (nohup, a background job) stays ignored.
void catchStopRequests() {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) {
            continue;
        }
        struct sigaction sa {};
        sa.sa_handler = onStopSignal;
        sigfillset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        ::sigaction(signal, &sa, nullptr);
    }
    // A file-size limit makes writes fail with EFBIG, reported like any
    // other write failure, instead of killing the process.
    std::signal(SIGXFSZ, SIG_IGN);
}

int stopRequest() {
    return gStopSignal.load(std::memory_order_relaxed);
}

bool progressBarPossible() {
    return ::isatty(STDERR_FILENO) == 1;
}

}  // namespace kmv::cli
