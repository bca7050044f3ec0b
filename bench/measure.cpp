// kmv_measure: runs one command and reports its wall time, peak memory and
// exit status, with a time limit.
//
//   kmv_measure [-t SECONDS] -o RESULT -- COMMAND [ARG ...]
//
// RESULT receives one line: wall seconds, peak resident memory in KiB, the
// exit status (128 + signal number when a signal ended it, 124 when the time
// limit did) and CPU seconds (user + system; on a shared machine they vary
// less than wall time). The command keeps this program's standard streams.
#include <signal.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

volatile sig_atomic_t gTimedOut = 0;
volatile pid_t gChild = 0;

extern "C" void onAlarm(int) {
    gTimedOut = 1;
    kill(gChild, SIGKILL);
}

int usage() {
    std::fputs("Usage: kmv_measure [-t SECONDS] -o RESULT -- COMMAND [ARG ...]\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    double limit = 0;  // 0: no limit
    const char* resultPath = nullptr;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") {
            ++i;
            break;
        }
        if (i + 1 >= argc) {
            return usage();
        }
        if (arg == "-t") {
            limit = std::atof(argv[++i]);
        } else if (arg == "-o") {
            resultPath = argv[++i];
        } else {
            return usage();
        }
    }
    if (resultPath == nullptr || i >= argc) {
        return usage();
    }

    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0) {
        std::perror("kmv_measure: fork");
        return 1;
    }
    if (child == 0) {
        execvp(argv[i], argv + i);
        std::fprintf(stderr, "kmv_measure: cannot run %s: %s\n", argv[i], std::strerror(errno));
        _exit(127);
    }

    gChild = child;
    if (limit > 0) {
        // A timer, not polling, so that short commands are timed exactly.
        struct sigaction sa {};
        sa.sa_handler = onAlarm;
        sigaction(SIGALRM, &sa, nullptr);
        itimerval timer{};
        timer.it_value.tv_sec = static_cast<time_t>(limit);
        timer.it_value.tv_usec =
            static_cast<suseconds_t>((limit - static_cast<double>(timer.it_value.tv_sec)) * 1e6);
        setitimer(ITIMER_REAL, &timer, nullptr);
    }
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            std::perror("kmv_measure: wait4");
            return 1;
        }
    }
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;

    int exitStatus = 0;
    if (gTimedOut != 0) {
        exitStatus = 124;
    } else if (WIFEXITED(status)) {
        exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        exitStatus = 128 + WTERMSIG(status);
    }
    std::FILE* out = std::fopen(resultPath, "w");
    if (out == nullptr) {
        std::perror("kmv_measure: result file");
        return 1;
    }
    const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    std::fprintf(out, "%.6f %ld %d %.6f\n", wall.count(), usage.ru_maxrss, exitStatus, cpu);
    return std::fclose(out) == 0 ? 0 : 1;
}
