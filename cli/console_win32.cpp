#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <csignal>
#include <cstdio>

#include "cli/console.h"

namespace kmv::cli {
namespace {

// SIGINT once Ctrl-C or Ctrl-Break came; 0 while none.
std::atomic<int> gStopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

// Runs on a thread of its own that the system starts for each event.
BOOL WINAPI onConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
        return FALSE;  // closing the console, logging off: the system's way
    }
    int none = 0;
    gStopSignal.compare_exchange_strong(none, SIGINT, std::memory_order_relaxed);
    return TRUE;
}

}  // namespace

void prepareStandardStreams() {
    // The summary's lines end in LF, as on every other system: no CR added.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    // Messages and the summary are UTF-8 (paths with any letters).
    ::SetConsoleOutputCP(CP_UTF8);
}

// Ctrl-C and Ctrl-Break ask the run to stop, as SIGINT does elsewhere: the
// run stops at its next poll point, flushes and closes its files, and the
// program exits with 130.
void catchStopRequests() {
    ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

int stopRequest() {
    return gStopSignal.load(std::memory_order_relaxed);
}

bool progressBarPossible() {
    const HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (err == INVALID_HANDLE_VALUE || err == nullptr || !::GetConsoleMode(err, &mode)) {
        return false;  // a file or a pipe
    }
    // The bar is redrawn with a carriage return and an erase-to-end-of-line
    // sequence, which a console follows once asked to.
    return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
           ::SetConsoleMode(err, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

}  // namespace kmv::cli
