// kermovanthile-cli: the duplicate search without a window.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "adif/conversions.h"
#include "search/run.h"

namespace {

constexpr std::string_view kVersion = "1.0.2";

constexpr std::string_view kUsage =
    "Usage: kermovanthile-cli [--seconds N] [--no-limit] [--quiet] LOG\n"
    "Finds the QSOs logged more than once in the ADIF log LOG and writes beside it\n"
    "LOG_new.adi (the log without its duplicates), LOG_dupe.adi (each duplicate under\n"
    "the QSO it repeats) and LOG_dupe_with_change_time.adi (the duplicates with the\n"
    "start time of the QSO they repeat).\n"
    "\n"
    "  --seconds N   maximum time between two QSOs, 0 to 90000 (default 60)\n"
    "  --no-limit    any time between two QSOs\n"
    "  --quiet       no progress bar\n"
    "  --help        show this help and exit\n"
    "  --version     show the version and exit\n"
    "\n"
    "Exit status: 0 done, 1 failed, 2 usage error, 3 no ADIF header, 130 stopped.\n";

std::atomic<bool> gBreak{false};

extern "C" void onInterrupt(int) {
    gBreak.store(true, std::memory_order_relaxed);
}

// Shows progress on a terminal, at most ten times a second.
class ConsoleHost final : public kmv::Host {
  public:
    ConsoleHost(kmv::WindowSettings settings, bool showProgress)
        : settings_(std::move(settings)), showProgress_(showProgress) {}

    ~ConsoleHost() override { clearBar(); }

    void progressMaximum(std::int64_t maximum) override { maximum_ = maximum; }
    void progressPosition(std::int64_t position) override { position_ = position; }
    void progressStep() override {
        if (position_ < maximum_) {
            ++position_;
        }
    }
    void progressVisible(bool visible) override {
        visible_ = visible;
        if (!visible) {
            clearBar();
        }
    }
    void status(std::string_view text) override { status_ = text; }
    void breakEnabled(bool) override {}
    void pendingEvents() override {
        if (!showProgress_ || (++calls_ & 1023) != 0) {
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now - lastDraw_ < std::chrono::milliseconds(100)) {
            return;
        }
        lastDraw_ = now;
        drawBar();
    }
    bool breakRequested() override { return gBreak.load(std::memory_order_relaxed); }
    void clearBreakRequest() override { gBreak.store(false, std::memory_order_relaxed); }
    bool confirmStop() override { return true; }  // Ctrl-C is the confirmation
    void pause(std::chrono::milliseconds) override {}
    void message(kmv::MessageKind kind, std::string_view text) override {
        clearBar();
        if (kind == kmv::MessageKind::Information) {
            std::cout << text << '\n' << std::flush;
        } else {
            std::cerr << "kermovanthile-cli: " << text << '\n' << std::flush;
        }
    }
    kmv::WindowSettings windowSettings() override { return settings_; }

  private:
    void drawBar() {
        if (!visible_) {
            return;
        }
        constexpr int kWidth = 30;
        const int filled = maximum_ > 0 ? static_cast<int>(position_ * kWidth / maximum_) : kWidth;
        std::string line = "\r[";
        line.append(static_cast<std::size_t>(filled), '#');
        line.append(static_cast<std::size_t>(kWidth - filled), ' ');
        line += "] ";
        line += status_;
        line += "\x1b[K";
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
        drawn_ = true;
    }
    void clearBar() {
        if (drawn_) {
            std::fputs("\r\x1b[K", stderr);
            std::fflush(stderr);
            drawn_ = false;
        }
    }

    kmv::WindowSettings settings_;
    bool showProgress_;
    std::int64_t maximum_ = 100;
    std::int64_t position_ = 0;
    bool visible_ = false;
    bool drawn_ = false;
    std::string status_;
    unsigned calls_ = 0;
    std::chrono::steady_clock::time_point lastDraw_{};
};

int usageError(std::string_view why) {
    std::cerr << "kermovanthile-cli: " << why << '\n' << kUsage;
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    kmv::WindowSettings settings;
    bool quiet = false;
    std::vector<std::string> logs;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            logs.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (arg == "--version") {
            std::cout << "kermovanthile-cli " << kVersion << '\n';
            return 0;
        } else if (arg == "--no-limit") {
            settings.noLimit = true;
        } else if (arg == "--quiet" || arg == "-q") {
            quiet = true;
        } else if (arg == "--seconds" || arg.rfind("--seconds=", 0) == 0) {
            std::string value;
            if (arg == "--seconds") {
                if (i + 1 >= argc) {
                    return usageError("--seconds needs a number");
                }
                value = argv[++i];
            } else {
                value = arg.substr(10);
            }
            const auto seconds = kmv::tryParseInt(value);
            if (!seconds || *seconds < 0 || *seconds > 90000) {
                return usageError("--seconds takes a whole number from 0 to 90000, not '" + value +
                                  "'");
            }
            settings.seconds = std::to_string(*seconds);
        } else {
            return usageError("unknown option '" + arg + "'");
        }
    }
    if (logs.size() != 1 || logs[0].empty()) {
        return usageError(logs.empty() ? "no LOG given" : "give exactly one LOG");
    }

    struct sigaction sa {};
    sa.sa_handler = onInterrupt;
    sigemptyset(&sa.sa_mask);
    // A second Ctrl-C ends the program at once.
    sa.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &sa, nullptr);
    // A file-size limit makes writes fail with EFBIG, reported like any
    // other write failure, instead of killing the process.
    std::signal(SIGXFSZ, SIG_IGN);

    ConsoleHost host(settings, !quiet && ::isatty(STDERR_FILENO) == 1);
    kmv::Run run(host);
    const kmv::RunResult result = run.start(logs[0]);
    switch (result.outcome) {
        case kmv::Outcome::Completed:
            return 0;
        case kmv::Outcome::MissingHeader:
            return 3;
        case kmv::Outcome::Stopped:
            return 130;
        case kmv::Outcome::NoSource:
            return 2;
        case kmv::Outcome::Failed:
            return 1;
    }
    return 1;
}
