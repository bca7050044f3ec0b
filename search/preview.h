// The preview: one pass over a log that writes nothing, and what a search
// would find at each of a table of windows.
//
// It reads the log as the search does (the same lines, header, records,
// calls and fields) and pairs each repeated call with the search's Pairer,
// so that every row is the outcome a search run at that setting has.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "search/host.h"
#include "search/match_rule.h"
#include "search/run.h"

namespace kmv {

// A window of the table: its seconds, or nothing for no limit.
using PreviewWindow = std::optional<std::int32_t>;

// The default table, with `chosen` added where it is missing, in ascending
// order and no limit last.
std::vector<PreviewWindow> previewWindows(std::optional<PreviewWindow> chosen = std::nullopt);

// The window a search run would use with these settings.
PreviewWindow previewWindowOf(const WindowSettings& settings);

// What a search run at one window ends with: its duplicates, or the failure
// message it shows.
struct PreviewRow {
    PreviewWindow window;
    std::int32_t duplicates = 0;
    std::optional<std::string> failure;
};

// The gap histogram's bins: their upper bounds in seconds, and a last bin for
// the gaps beyond the last bound.
inline constexpr std::array<std::int64_t, 10> kGapBounds{
    10, 60, 300, 900, 3600, 21600, 86400, 7 * 86400, 30 * 86400, 365 * 86400};

// The QSOs whose nearest QSO of the same call, band and mode (compared as the
// search compares them), in either direction, lies up to `upToSeconds` away
// and beyond the bin before; nothing: beyond the last bound.
struct GapBin {
    std::optional<std::int64_t> upToSeconds;
    std::uint64_t qsos = 0;
};

// A QSO as a report lists it: its number in the log (1: the first after the
// header) and its fields as read (empty when absent).
struct PreviewQso {
    std::uint64_t number = 0;
    std::string call;
    std::string band;
    std::string mode;
    std::string date;
    std::string time;
};

// A duplicate at the chosen setting, the QSO it repeats, and the time from
// that QSO to the duplicate in seconds (negative: the duplicate lies before).
struct PreviewPair {
    PreviewQso kept;
    PreviewQso duplicate;
    double gapSeconds = 0;
};

// The duplicates at the chosen setting with one band or one mode, as the
// search compares it (upper-cased).
struct PreviewTally {
    std::string value;
    std::uint64_t duplicates = 0;
};

// A confirmation status or date that a search at the chosen setting gives a
// kept QSO from one of its duplicates (the kept QSO's and the giver's
// numbers, as PreviewQso numbers them), the values as written ("" when
// absent).
struct PreviewConfirmation {
    std::uint64_t kept = 0;
    std::string field;
    std::string before;
    std::string after;
    std::uint64_t from = 0;
};

// What to preview: the table of windows, the chosen one among them, and how
// many of its pairs to list.
struct PreviewRequest {
    std::vector<PreviewWindow> windows;
    PreviewWindow chosen = 60;
    std::size_t pairsListed = 5000;
    // The fields compared (the rule's other options do not change the table).
    MatchRule rule;

    // The default table with `chosen` added.
    static PreviewRequest of(PreviewWindow chosen, const MatchRule& rule = {}) {
        return PreviewRequest{previewWindows(chosen), chosen, 5000, rule};
    }
};

struct PreviewResult {
    // Completed: the rows hold each window's outcome. NoSource,
    // MissingHeader, Stopped and Failed end the preview as they end a run
    // (a failure the search meets at every window, such as a call's length
    // that does not convert, or a log that cannot be read).
    Outcome outcome = Outcome::NoSource;
    std::string message;
    std::uint64_t logBytes = 0;  // the log's size as read
    std::uint64_t qsos = 0;
    std::uint64_t qsosWithoutCall = 0;
    std::uint64_t calls = 0;
    std::uint64_t repeatedCalls = 0;
    std::vector<PreviewRow> rows;

    // The gap histogram (kGapBounds.size() + 1 bins, gaps in whole seconds),
    // and the QSOs left out of it because their time or a compared field does
    // not convert. Only QSOs of repeated calls are in either: a call seen
    // once shares its call with no QSO, and no search reads its fields. The
    // same at every window.
    std::vector<GapBin> gaps;
    std::uint64_t unreadable = 0;

    // At the chosen setting, rows[chosenRow]: its first pairs in the pair
    // file's order (at most the request's pairsListed), how many there are
    // in all, and the duplicates per band and per mode, most first, ties by
    // value. None when its row fails (a failed search writes no pair file)
    // or the table lacks it.
    std::size_t chosenRow = 0;
    std::vector<PreviewPair> pairs;
    std::uint64_t pairsTotal = 0;
    std::vector<PreviewTally> bands;
    std::vector<PreviewTally> modes;

    // The rule the fields were compared by. With its keepConfirmations, the
    // chosen setting's changes to kept QSOs, in the new log's order of those
    // QSOs (at most pairsListed), and how many there are in all.
    MatchRule rule;
    std::vector<PreviewConfirmation> confirmations;
    std::uint64_t confirmationsTotal = 0;
};

// Reads the log at `path` and gives the outcome at each of `windows`. The
// host sees the progress and may stop the preview at its poll points; its
// messages are left to the caller, and its window settings are not asked.
PreviewResult preview(Host& host, const std::string& path, const PreviewRequest& request,
                      const RunTuning& tuning = {});
// The default request's table is given by `windows` (the chosen one: the
// first).
PreviewResult preview(Host& host, const std::string& path, std::span<const PreviewWindow> windows,
                      const RunTuning& tuning = {});

// Shows the host what a search run shows for the same end: the box of a
// missing source, a missing header or a failure; nothing for a completed or
// stopped preview.
void showPreviewEnd(Host& host, const PreviewResult& result);

namespace text {
inline constexpr std::string_view kPreviewReading = "Preview: reading QSOs...";
inline constexpr std::string_view kPreviewPairing = "Preview: pairing QSOs...";
}  // namespace text

}  // namespace kmv
