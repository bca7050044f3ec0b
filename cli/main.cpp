// kermovanthile-cli: the duplicate search without a window.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "adif/conversions.h"
#include "cli/console.h"
#include "output/output_files.h"
#include "output/preview_json.h"
#include "platform/files.h"
#include "search/preview.h"
#include "search/report_run.h"
#include "search/run.h"
#ifdef _WIN32
#include "platform/win32/text.h"
#endif

namespace {

// The project's version, set once in the top CMakeLists.txt.
constexpr std::string_view kVersion = KMV_VERSION;

// The range --seconds takes, as the window's field has it.
const std::string kSecondsRange = std::to_string(kmv::kWindowSecondsMinimum) + " to " +
                                  std::to_string(kmv::kWindowSecondsMaximum);

std::string usage() {
    return "Usage: kermovanthile-cli [--seconds N] [--no-limit] [--mode LEVEL] [--also LIST]\n"
           "                         [--mark] [--keep-confirmations] [--report FILE]\n"
           "                         [--quiet] LOG\n"
           "       kermovanthile-cli --preview [--json] [--report FILE] [--seconds N]\n"
           "                         [--no-limit] [--mode LEVEL] [--also LIST] [--quiet] LOG\n"
           "Finds the QSOs logged more than once in the ADIF log LOG and writes beside it\n"
           "LOG_new.adi (the log without its duplicates), LOG_dupe.adi (each duplicate under\n"
           "the QSO it repeats) and LOG_dupe_with_change_time.adi (the duplicates with the\n"
           "start time of the QSO they repeat).\n"
           "\n"
           "  --seconds N   maximum time between two QSOs, " +
           kSecondsRange +
           " (default 60)\n"
           "  --no-limit    any time between two QSOs\n"
           "  --mode LEVEL  how the modes of two QSOs must agree: exact (MODE as\n"
           "                written, the default), submode (MODE and SUBMODE, old and\n"
           "                misplaced spellings such as USB or PSK31 read as the ADIF\n"
           "                mode and submode they stand for) or family (CW, PHONE,\n"
           "                IMAGE or DATA)\n"
           "  --also LIST   also compare station (STATION_CALLSIGN, or OPERATOR when\n"
           "                it is absent) and/or satellite (SAT_NAME), comma-separated\n"
           "  --mark        keep every QSO in LOG_new.adi, in log order, and mark each\n"
           "                duplicate with the field " +
           std::string(kmv::kDupeMarkField) +
           " just before\n"
           "                its <EOR>\n"
           "  --keep-confirmations\n"
           "                a kept QSO takes from its duplicates each QSL, LoTW and eQSL\n"
           "                status (sent and received) better than its own (Y, then R,\n"
           "                Q, N), with that status's date; the report lists each change\n"
           "  --quiet       no progress bar\n"
           "  --preview     write nothing (but the --report): read LOG once and print, for\n"
           "                a table of windows (10 s to 25 h and no limit, with the chosen\n"
           "                one), how many duplicates a search would find, or the failure\n"
           "                it would end with, then a histogram of the time between\n"
           "                repeated QSOs\n"
           "  --json        with --preview: print the table and histogram as one JSON\n"
           "                object\n"
           "  --report FILE also write at FILE an HTML page of the preview at the chosen\n"
           "                setting: the table and its chart, the time gaps, the duplicates;\n"
           "                with --preview the only file written, without it written once\n"
           "                the search has completed, naming the files it wrote\n"
           "  --help        show this help and exit\n"
           "  --version     show the version and exit\n"
           "\n"
           "Exit status: 0 done, 1 failed, 2 usage error, 3 no ADIF header, also with\n"
           "--preview; stopped by Ctrl-C, SIGTERM or SIGHUP: 130, 143 or 129 (128 + the\n"
           "signal's number).\n";
}

// Prints `text` on standard output: the exit status, 0, or 1 when it cannot
// be written (closed, full, a pipe whose reader has gone), which is said on
// standard error with `why` after the reason.
int printOut(std::string_view text, std::string_view what, std::string_view why = "") {
    if (const std::string reason = kmv::writeStandardOutput(text); !reason.empty()) {
        std::cerr << "kermovanthile-cli: Cannot write " << what << " to standard output: " << reason
                  << why << '\n'
                  << std::flush;
        return 1;
    }
    return 0;
}

// Shows progress on a terminal, at most ten times a second.
class ConsoleHost final : public kmv::Host {
  public:
    ConsoleHost(kmv::WindowSettings settings, kmv::MatchRule rule, bool showProgress)
        : settings_(std::move(settings)), rule_(rule), showProgress_(showProgress) {}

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
    bool breakRequested() override { return kmv::cli::stopRequest() != 0; }
    // The set-up clears what an earlier run left; this process runs once, so
    // a request can only be a signal for this run, and a signal is not taken
    // back.
    void clearBreakRequest() override {}
    bool confirmStop() override { return true; }  // the signal is the confirmation
    void pause(std::chrono::milliseconds) override {}
    void message(kmv::MessageKind kind, std::string_view text) override {
        clearBar();
        if (kind == kmv::MessageKind::Information) {
            std::string summary(text);
            summary += '\n';
            summaryStatus_ = printOut(summary, "the summary",
                                      "; the search completed and its files are written");
        } else {
            std::cerr << "kermovanthile-cli: " << text << '\n' << std::flush;
        }
    }
    kmv::WindowSettings windowSettings() override { return settings_; }
    kmv::MatchRule matchRule() override { return rule_; }

    // 1 when the summary could not be written (and the reason was shown).
    int summaryStatus() const { return summaryStatus_; }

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
    kmv::MatchRule rule_;
    bool showProgress_;
    std::int64_t maximum_ = 100;
    std::int64_t position_ = 0;
    bool visible_ = false;
    bool drawn_ = false;
    std::string status_;
    unsigned calls_ = 0;
    std::chrono::steady_clock::time_point lastDraw_{};
    int summaryStatus_ = 0;
};

int stoppedStatus() {
    const int signal = kmv::cli::stopRequest();
    return 128 + (signal != 0 ? signal : SIGINT);
}

// "  60 s", "no limit", right-aligned to `width`.
std::string windowText(const kmv::PreviewWindow& window, std::size_t width) {
    std::string text = window ? std::to_string(*window) + " s" : "no limit";
    if (text.size() < width) {
        text.insert(0, width - text.size(), ' ');
    }
    return text;
}

// A histogram bin's label: "<= 10 s", "<= 1 min", "<= 7 days", or beyond
// the last bound "> 365 days".
std::string gapLabel(const kmv::GapBin& bin) {
    const std::int64_t seconds = bin.upToSeconds.value_or(kmv::kGapBounds.back());
    std::string amount;
    if (seconds % 86400 == 0) {
        amount = std::to_string(seconds / 86400) + (seconds == 86400 ? " day" : " days");
    } else if (seconds % 3600 == 0) {
        amount = std::to_string(seconds / 3600) + " h";
    } else if (seconds % 60 == 0) {
        amount = std::to_string(seconds / 60) + " min";
    } else {
        amount = std::to_string(seconds) + " s";
    }
    return (bin.upToSeconds ? "<= " : "> ") + amount;
}

std::string padLeft(std::string text, std::size_t width) {
    if (text.size() < width) {
        text.insert(0, width - text.size(), ' ');
    }
    return text;
}

// The gap histogram: a label, the count and a bar of '#' scaled to the
// largest bin, one row per bin; then the QSOs left out of it.
std::string gapsText(const kmv::PreviewResult& result) {
    constexpr std::uint64_t kBarWidth = 40;
    std::size_t labelWidth = 0;
    std::size_t countWidth = 0;
    std::uint64_t largest = 0;
    for (const kmv::GapBin& bin : result.gaps) {
        labelWidth = std::max(labelWidth, gapLabel(bin).size());
        countWidth = std::max(countWidth, std::to_string(bin.qsos).size());
        largest = std::max(largest, bin.qsos);
    }
    std::string out = "Gap to the nearest QSO of the same call, band and mode:\n";
    for (const kmv::GapBin& bin : result.gaps) {
        out += "  " + padLeft(gapLabel(bin), labelWidth) + "  ";
        out += padLeft(std::to_string(bin.qsos), countWidth);
        // Any QSO at all shows: the bar rounds up.
        const std::uint64_t bar = largest == 0 ? 0 : (bin.qsos * kBarWidth + largest - 1) / largest;
        out += bar == 0 ? "" : "  " + std::string(bar, '#');
        out += "\n";
    }
    out +=
        "Unreadable (time, band or mode does not convert): " + std::to_string(result.unreadable) +
        "\n";
    return out;
}

// The preview as aligned text: the totals, then one row per window, the
// chosen one marked, then the gap histogram. A failure's second line stands
// under its first.
std::string previewText(const kmv::PreviewResult& result, const std::string& log,
                        const kmv::PreviewWindow& chosen) {
    std::string out = "Log: " + log + "\n";
    out += "QSOs read:                 " + std::to_string(result.qsos) + "\n";
    out += "QSOs without a call:       " + std::to_string(result.qsosWithoutCall) + "\n";
    out += "Distinct calls:            " + std::to_string(result.calls) + "\n";
    out += "Calls seen more than once: " + std::to_string(result.repeatedCalls) + "\n\n";
    constexpr std::size_t kWidth = 8;  // "no limit"
    const std::string indent(2 + kWidth + 2, ' ');
    out += "    Window  Duplicates\n";
    for (const kmv::PreviewRow& row : result.rows) {
        out += row.window == chosen ? "* " : "  ";
        out += windowText(row.window, kWidth) + "  ";
        if (!row.failure) {
            out += std::to_string(row.duplicates) + "\n";
            continue;
        }
        out += "fails: ";
        std::string_view failure = *row.failure;
        for (std::size_t end = failure.find('\n'); end != std::string_view::npos;
             end = failure.find('\n')) {
            out.append(failure.substr(0, end)).append("\n").append(indent + "       ");
            failure.remove_prefix(end + 1);
        }
        out.append(failure).append("\n");
    }
    out += "\n* the chosen setting\n\n";
    out += gapsText(result);
    return out;
}

// The exit status an outcome ends the program with, once the host has shown it.
int exitStatus(kmv::Outcome outcome) {
    switch (outcome) {
        case kmv::Outcome::Completed:
            return 0;
        case kmv::Outcome::MissingHeader:
            return 3;
        case kmv::Outcome::Stopped:
            return stoppedStatus();
        case kmv::Outcome::NoSource:
            return 2;
        case kmv::Outcome::Failed:
            return 1;
    }
    return 1;
}

int previewMain(ConsoleHost& host, const kmv::WindowSettings& settings, const std::string& log,
                bool json, const std::optional<std::string>& report) {
    const kmv::PreviewWindow chosen = kmv::previewWindowOf(settings);
    const kmv::PreviewRequest request = kmv::PreviewRequest::of(chosen, host.matchRule());
    kmv::PreviewResult result;
    if (report) {
        kmv::ReportInfo info;
        info.logPath = log;
        info.rule = host.matchRule();
        result = kmv::previewReport(host, log, request, *report, std::move(info));
    } else {
        result = kmv::preview(host, log, request);
        kmv::showPreviewEnd(host, result);
    }
    host.progressVisible(false);
    if (result.outcome != kmv::Outcome::Completed) {
        return exitStatus(result.outcome);
    }
    return json ? printOut(kmv::previewJson(result, log, chosen), "the preview")
                : printOut(previewText(result, log, chosen), "the preview");
}

// The report of a completed search: the preview the run made of its log at
// the run's setting, and the files the run wrote.
int runReportMain(ConsoleHost& host, const std::string& log, const std::string& report,
                  const kmv::RunResult& run, const kmv::PreviewResult& preview) {
    kmv::ReportInfo info;
    info.logPath = log;
    info.rule = host.matchRule();
    info.run = run;
    const bool written = kmv::writeRunReport(host, log, report, preview, std::move(info));
    host.progressVisible(false);
    return written ? 0 : 1;
}

int usageError(std::string_view why) {
    std::cerr << "kermovanthile-cli: " << why << '\n' << usage();
    return 2;
}

// The value of the option `name` when argv[i] is that option, given as
// "NAME VALUE" (i then moves on to the value) or "NAME=VALUE"; an option
// with no value left after it gives an empty one.
std::optional<std::string> optionValue(const std::vector<std::string>& argv, int& i,
                                       std::string_view name) {
    const std::string& arg = argv[static_cast<std::size_t>(i)];
    if (arg == name) {
        if (static_cast<std::size_t>(i) + 1 >= argv.size()) {
            return std::string();
        }
        return argv[static_cast<std::size_t>(++i)];
    }
    if (arg.size() > name.size() && arg.compare(0, name.size(), name) == 0 &&
        arg[name.size()] == '=') {
        return arg.substr(name.size() + 1);
    }
    return std::nullopt;
}

int cliMain(const std::vector<std::string>& argv) {
    const int argc = static_cast<int>(argv.size());
    kmv::cli::prepareStandardStreams();
    kmv::WindowSettings settings;
    kmv::MatchRule rule;
    bool quiet = false;
    bool preview = false;
    bool json = false;
    std::optional<std::string> report;
    std::vector<std::string> logs;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            logs.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help" || arg == "-h") {
            return printOut(usage(), "the help");
        } else if (arg == "--version") {
            return printOut("kermovanthile-cli " + std::string(kVersion) + '\n', "the version");
        } else if (arg == "--no-limit") {
            settings.noLimit = true;
        } else if (arg == "--mark") {
            rule.mark = true;
        } else if (arg == "--keep-confirmations") {
            rule.keepConfirmations = true;
        } else if (arg == "--quiet" || arg == "-q") {
            quiet = true;
        } else if (arg == "--preview") {
            preview = true;
        } else if (arg == "--json") {
            json = true;
        } else if (const auto value = optionValue(argv, i, "--report")) {
            if (value->empty()) {
                return usageError("--report needs a file name");
            }
            report = *value;
        } else if (const auto value = optionValue(argv, i, "--mode")) {
            if (!kmv::parseModeLevel(*value, rule.mode)) {
                return usageError("--mode takes exact, submode or family, not '" + *value + "'");
            }
        } else if (const auto value = optionValue(argv, i, "--also")) {
            if (!kmv::parseAlso(*value, rule)) {
                return usageError(
                    "--also takes station, satellite or both, comma-separated, "
                    "not '" +
                    *value + "'");
            }
        } else if (const auto given = optionValue(argv, i, "--seconds")) {
            const std::string& value = *given;
            if (value.empty()) {
                return usageError("--seconds needs a number");
            }
            const auto seconds = kmv::tryParseInt(value);
            if (!seconds || *seconds < kmv::kWindowSecondsMinimum ||
                *seconds > kmv::kWindowSecondsMaximum) {
                return usageError("--seconds takes a whole number from " + kSecondsRange +
                                  ", not '" + value + "'");
            }
            settings.seconds = std::to_string(*seconds);
        } else {
            return usageError("unknown option '" + arg + "'");
        }
    }
    if (logs.size() != 1 || logs[0].empty()) {
        return usageError(logs.empty() ? "no LOG given" : "give exactly one LOG");
    }
    if (json && !preview) {
        return usageError("--json goes with --preview");
    }

    // Checked before the search, which would otherwise run in vain.
    if (report) {
        if (const std::string problem = kmv::reportReplacesLog(*report, logs[0], !preview);
            !problem.empty()) {
            std::cerr << "kermovanthile-cli: " << problem << '\n';
            return 1;
        }
    }

    kmv::cli::catchStopRequests();

    try {
        ConsoleHost host(settings, rule, !quiet && kmv::cli::progressBarPossible());
        if (preview) {
            return previewMain(host, settings, logs[0], json, report);
        }
        kmv::Run run(host);
        // A report's preview is made by the run itself: the log is read once.
        const kmv::PreviewRequest request =
            kmv::PreviewRequest::of(kmv::previewWindowOf(settings), rule);
        kmv::PreviewResult preview;
        const kmv::RunPreview alongside{request, preview};
        const kmv::RunResult result = run.start(logs[0], report ? &alongside : nullptr);
        if (result.outcome == kmv::Outcome::Completed) {
            // The files are complete either way; a summary that could not be
            // shown is still a failure to report.
            const int reportStatus =
                report ? runReportMain(host, logs[0], *report, result, preview) : 0;
            return reportStatus != 0 ? reportStatus : host.summaryStatus();
        }
        return exitStatus(result.outcome);
    } catch (const std::bad_alloc&) {
        std::cerr << "kermovanthile-cli: Out of memory\n";
    } catch (const std::exception& e) {
        std::cerr << "kermovanthile-cli: " << e.what() << '\n';
    }
    return 1;
}

}  // namespace

#ifdef _WIN32
// Arguments come as UTF-16 and go on as UTF-8, so that a log of any name can
// be given.
int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) {
        args.push_back(kmv::win32::toUtf8(argv[i]));
    }
    return cliMain(args);
}
#else
int main(int argc, char** argv) {
    return cliMain(std::vector<std::string>(argv, argv + argc));
}
#endif
