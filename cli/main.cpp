// kermovanthile-cli: the duplicate search without a window.
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <exception>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/console.h"
#include "cli/console_host.h"
#include "cli/options.h"
#include "output/preview_json.h"
#include "search/preview.h"
#include "search/report_run.h"
#include "search/run.h"
#ifdef _WIN32
#include "platform/win32/text.h"
#endif

namespace {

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
    out += "Calls seen more than once: " + std::to_string(result.repeatedCalls) + "\n";
    if (const std::string options = kmv::ruleText(result.rule); !options.empty()) {
        out += "Match options:             " + options + "\n";
    }
    if (result.rule.keepConfirmations) {
        out += "Confirmations kept:        " + std::to_string(result.confirmationsTotal) +
               " (at the chosen setting)\n";
    }
    out += "\n";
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

int previewMain(kmv::cli::ConsoleHost& host, const kmv::WindowSettings& settings,
                const std::string& log, bool json, const std::optional<std::string>& report) {
    const kmv::PreviewWindow chosen = kmv::previewWindowOf(settings);
    const kmv::PreviewRequest request = kmv::PreviewRequest::of(chosen, host.matchRule());
    kmv::PreviewResult result;
    if (report) {
        kmv::ReportInfo info;
        info.logPath = log;
        result = kmv::previewReport(host, log, request, *report, std::move(info));
    } else {
        result = kmv::preview(host, log, request);
        kmv::showPreviewEnd(host, result);
    }
    host.progressVisible(false);
    if (result.outcome != kmv::Outcome::Completed) {
        return exitStatus(result.outcome);
    }
    return json ? kmv::cli::printOut(kmv::previewJson(result, log, chosen), "the preview")
                : kmv::cli::printOut(previewText(result, log, chosen), "the preview");
}

// The report of a completed search: the preview the run made of its log at
// the run's setting, and the files the run wrote.
int runReportMain(kmv::cli::ConsoleHost& host, const std::string& log, const std::string& report,
                  const kmv::RunResult& run, const kmv::PreviewResult& preview) {
    kmv::ReportInfo info;
    info.logPath = log;
    info.run = run;
    const bool written = kmv::writeRunReport(host, log, report, preview, std::move(info));
    host.progressVisible(false);
    return written ? 0 : 1;
}

int cliMain(const std::vector<std::string>& argv) {
    kmv::cli::prepareStandardStreams();
    kmv::cli::Options options;
    if (const std::optional<int> status = kmv::cli::readOptions(argv, options)) {
        return *status;
    }
    const kmv::WindowSettings& settings = options.settings;
    const kmv::MatchRule& rule = options.rule;
    const std::optional<std::string>& report = options.report;
    const std::string& log = options.log;

    // Checked before the search, which would otherwise run in vain.
    if (report) {
        if (const std::string problem = kmv::reportReplacesLog(*report, log, !options.preview);
            !problem.empty()) {
            std::cerr << "kermovanthile-cli: " << problem << '\n';
            return 1;
        }
    }

    kmv::cli::catchStopRequests();

    try {
        kmv::cli::ConsoleHost host(settings, rule,
                                   !options.quiet && kmv::cli::progressBarPossible());
        if (options.preview) {
            return previewMain(host, settings, log, options.json, report);
        }
        kmv::Run run(host);
        // A report's preview is made by the run itself: the log is read once.
        const kmv::PreviewRequest request =
            kmv::PreviewRequest::of(kmv::previewWindowOf(settings), rule);
        kmv::PreviewResult preview;
        const kmv::RunPreview alongside{request, preview};
        const kmv::RunResult result = run.start(log, report ? &alongside : nullptr);
        if (result.outcome == kmv::Outcome::Completed) {
            // The files are complete either way; a summary that could not be
            // shown is still a failure to report.
            const int reportStatus =
                report ? runReportMain(host, log, *report, result, preview) : 0;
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
