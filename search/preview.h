// The preview: one pass over a log that writes nothing, and what a search
// would find at each of a table of windows.
//
// It reads the log as the search does (the same lines, header, records,
// calls and fields) and pairs each repeated call with the search's Pairer,
// so that every row is the outcome a search run at that setting has.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "search/host.h"
#include "search/run.h"

namespace kmv {

// A window of the table: its seconds, or nothing for no limit.
using PreviewWindow = std::optional<std::int32_t>;

// The default table, with `chosen` added where it is missing, in ascending
// order and no limit last.
std::vector<PreviewWindow> previewWindows(std::optional<PreviewWindow> chosen = std::nullopt);

// What a search run at one window ends with: its duplicates, or the failure
// message it shows.
struct PreviewRow {
    PreviewWindow window;
    std::int32_t duplicates = 0;
    std::optional<std::string> failure;
};

struct PreviewResult {
    // Completed: the rows hold each window's outcome. NoSource,
    // MissingHeader, Stopped and Failed end the preview as they end a run
    // (a failure the search meets at every window, such as a call's length
    // that does not convert, or a log that cannot be read).
    Outcome outcome = Outcome::NoSource;
    std::string message;
    std::uint64_t qsos = 0;
    std::uint64_t qsosWithoutCall = 0;
    std::uint64_t calls = 0;
    std::uint64_t repeatedCalls = 0;
    std::vector<PreviewRow> rows;
};

// Reads the log at `path` and gives the outcome at each of `windows`. The
// host sees the progress and may stop the preview at its poll points; its
// messages are left to the caller, and its window settings are not asked.
PreviewResult preview(Host& host, const std::string& path, std::span<const PreviewWindow> windows,
                      const RunTuning& tuning = {});

namespace text {
inline constexpr std::string_view kPreviewReading = "Preview: reading QSOs...";
inline constexpr std::string_view kPreviewPairing = "Preview: pairing QSOs...";
}  // namespace text

}  // namespace kmv
