/*
 * Keeps the run's progress as one line on standard error, redrawn in place, and sends messages to
 * the standard streams. The header's setters only store values; pendingEvents turns them into a
 * drawing, and message wipes the bar first so that its text starts on an empty line.
 */
#include "cli/console_host.h"

#include <cstdio>
#include <iostream>

#include "cli/console.h"
#include "platform/files.h"

namespace kmv::cli {

int printOut(std::string_view text, std::string_view what, std::string_view why) {
    if (const std::string reason = writeStandardOutput(text); !reason.empty()) {
        std::cerr << "kermovanthile-cli: Cannot write " << what << " to standard output: " << reason
                  << why << '\n'
                  << std::flush;
        return 1;
    }
    return 0;
}

void ConsoleHost::progressVisible(bool visible) {
    visible_ = visible;
    if (!visible) {
        clearBar();
    }
}

void ConsoleHost::pendingEvents() {
    // Only every 1024th call goes on to read the clock, so frequent polling stays cheap.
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

bool ConsoleHost::breakRequested() {
    return stopRequest() != 0;
}

void ConsoleHost::message(MessageKind kind, std::string_view text) {
    clearBar();
    if (kind == MessageKind::Information) {
        std::string summary(text);
        summary += '\n';
        // Kept because this method returns nothing; cliMain reads it after a completed run.
        summaryStatus_ =
            printOut(summary, "the summary", "; the search completed and its files are written");
    } else {
        std::cerr << "kermovanthile-cli: " << text << '\n' << std::flush;
    }
}

void ConsoleHost::drawBar() {
    if (!visible_) {
        return;
    }
    constexpr int kWidth = 30;
    // Position 50 of 100 fills 15 of the 30 cells; a maximum of 0 draws a full bar instead of
    // dividing by zero.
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

void ConsoleHost::clearBar() {
    // With no bar drawn, no escape codes reach a redirected stream.
    if (drawn_) {
        std::fputs("\r\x1b[K", stderr);
        std::fflush(stderr);
        drawn_ = false;
    }
}

}  // namespace kmv::cli
