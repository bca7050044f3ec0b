// The preview against real search runs: every row of its table is what a run
// at that window ends with, its duplicates or its failure message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "adif/fields.h"
#include "adif/line_reader.h"
#include "adif/modes.h"
#include "adif/record_assembler.h"
#include "search/comparison.h"
#include "search/preview.h"
#include "search/quiet_host.h"
#include "search/run.h"
#include "support/field_rules.h"
#include "support/log_generator.h"
#include "support/test_util.h"

namespace {

using kmv::PreviewWindow;
using kmv::test::adifLog;
using kmv::test::TempDir;
using kmv::test::writeFile;

// Used for failure messages alone. A window is an optional number of seconds, so 60 gives "60 s"
// and 0 gives "0 s", while an empty one gives "no limit".
std::string windowName(const PreviewWindow& window) {
    return window ? std::to_string(*window) + " s" : "no limit";
}

// A host that gives the run a match rule.
class RuleHost : public kmv::QuietHost {
  public:
    // The settings go to the base class, which hands them to the run as any quiet host does; the
    // rule stays here, since the run asks for it through matchRule().
    RuleHost(kmv::WindowSettings settings, kmv::MatchRule rule)
        : QuietHost(std::move(settings)), rule_(rule) {}
    kmv::MatchRule matchRule() override { return rule_; }

  private:
    kmv::MatchRule rule_;
};

// A search at `window` with `rule`; with `alongside`, the run also previews
// its log.
kmv::RunResult searchAt(const std::string& path, const PreviewWindow& window,
                        const kmv::RunPreview* alongside = nullptr,
                        const kmv::RunTuning& tuning = {}, const kmv::MatchRule& rule = {}) {
    // The settings carry the seconds as text, as a user would enter them. The test below is for a
    // value being present, not for it being non-zero: a window of 0 becomes "0", the narrowest
    // limit, while an empty window sets noLimit and leaves the seconds at their default.
    kmv::WindowSettings settings;
    if (window) {
        settings.seconds = std::to_string(*window);
    } else {
        settings.noLimit = true;
    }
    // The host is declared before the run that works through it, so it is still there when the run
    // is destroyed.
    RuleHost host(settings, rule);
    kmv::Run run(host, tuning);
    return run.start(path, alongside);
}

// Two previews of one log hold the same, field by field.
void expectSamePreview(const kmv::PreviewResult& a, const kmv::PreviewResult& b,
                       const std::string& what) {
    // The message is left out of the comparison. Each check carries `what`, because this function
    // is called from loops over seeds and logs and a bare mismatch would not tell which one it
    // came from.
    EXPECT_EQ(a.outcome, b.outcome) << what;
    EXPECT_EQ(a.logBytes, b.logBytes) << what;
    EXPECT_EQ(a.qsos, b.qsos) << what;
    EXPECT_EQ(a.qsosWithoutCall, b.qsosWithoutCall) << what;
    EXPECT_EQ(a.calls, b.calls) << what;
    EXPECT_EQ(a.repeatedCalls, b.repeatedCalls) << what;
    // The sizes are asserted, not just expected, before each loop that indexes both vectors: on a
    // mismatch the function returns here instead of reading past the shorter one. The caller goes
    // on with its own checks.
    ASSERT_EQ(a.rows.size(), b.rows.size()) << what;
    for (std::size_t w = 0; w < a.rows.size(); ++w) {
        EXPECT_EQ(a.rows[w].window, b.rows[w].window) << what;
        EXPECT_EQ(a.rows[w].duplicates, b.rows[w].duplicates) << what << ", row " << w;
        EXPECT_EQ(a.rows[w].failure, b.rows[w].failure) << what << ", row " << w;
    }
    EXPECT_EQ(a.chosenRow, b.chosenRow) << what;
    ASSERT_EQ(a.gaps.size(), b.gaps.size()) << what;
    for (std::size_t g = 0; g < a.gaps.size(); ++g) {
        EXPECT_EQ(a.gaps[g].qsos, b.gaps[g].qsos) << what << ", bin " << g;
    }
    EXPECT_EQ(a.unreadable, b.unreadable) << what;
    EXPECT_EQ(a.pairsTotal, b.pairsTotal) << what;
    ASSERT_EQ(a.pairs.size(), b.pairs.size()) << what;
    // Fields are compared as they stand, so "cw" and "CW" differ here even where a search takes
    // them for the same mode. The two previews read the same bytes and must show the same
    // spelling.
    auto same = [](const kmv::PreviewQso& x, const kmv::PreviewQso& y) {
        return x.number == y.number && x.call == y.call && x.band == y.band && x.mode == y.mode &&
               x.date == y.date && x.time == y.time;
    };
    for (std::size_t p = 0; p < a.pairs.size(); ++p) {
        EXPECT_TRUE(same(a.pairs[p].kept, b.pairs[p].kept)) << what << ", pair " << p;
        EXPECT_TRUE(same(a.pairs[p].duplicate, b.pairs[p].duplicate)) << what << ", pair " << p;
        EXPECT_EQ(a.pairs[p].gapSeconds, b.pairs[p].gapSeconds) << what << ", pair " << p;
    }
    // Flattens the tallies into pairs, which compare and print without further operators. The
    // order is kept, so two previews that rank equal counts differently are not the same.
    auto tallies = [](const std::vector<kmv::PreviewTally>& t) {
        std::vector<std::pair<std::string, std::uint64_t>> out;
        for (const kmv::PreviewTally& one : t) {
            out.emplace_back(one.value, one.duplicates);
        }
        return out;
    };
    EXPECT_EQ(tallies(a.bands), tallies(b.bands)) << what;
    EXPECT_EQ(tallies(a.modes), tallies(b.modes)) << what;
}

// The log's record texts as a search assembles them, in log order.
std::vector<std::string> recordsOf(const std::string& path) {
    // The position in the result matters: a PreviewQso's number minus one is used as an index into
    // it, so records without a call must be kept too. Lines up to the end of the header are passed
    // over, and each record's text is copied into a string of its own, so it does not depend on
    // the reader's or the assembler's buffers.
    kmv::LineReader source(path);
    kmv::RecordAssembler assembler;
    std::vector<std::string> records;
    auto onRecord = [&](std::string_view raw, auto) { records.emplace_back(raw); };
    bool header = true;
    do {
        const kmv::Line line = source.read();
        if (!header) {
            assembler.addLine(line.text, line.end, onRecord);
            continue;
        }
        const std::size_t tag = kmv::findEndOfHeader(line.text);
        if (tag != std::string_view::npos) {
            header = false;
            // Records may start on the header's last line. The tag "<EOH>" is five characters
            // long, so the search for the next '<' begins just behind it: in "<EOH><CALL:3>K1X"
            // the tag is at 0 and the record starts at 5. With no further '<', the rest of the
            // line is dropped.
            const std::size_t next = line.text.find('<', tag + 5);
            if (next != std::string_view::npos) {
                assembler.addLine(line.text.substr(next), line.end, onRecord);
            }
        }
    } while (!source.atEnd());
    return records;
}

// The gap histogram the plain way: every readable QSO of a repeated call
// against every other with the same call, band and mode.
struct Gaps {
    // One bin for each bound and a last one for gaps beyond the greatest bound.
    std::vector<std::uint64_t> bins = std::vector<std::uint64_t>(kmv::kGapBounds.size() + 1);
    std::uint64_t unreadable = 0;
    bool operator==(const Gaps&) const = default;
};

// Lets a failed comparison of two histograms print its counts instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Gaps& gaps) {
    for (const std::uint64_t qsos : gaps.bins) {
        out << qsos << ' ';
    }
    return out << "unreadable " << gaps.unreadable;
}

// The values `rule` compares in `text`, read the plain way, into `out`;
// false when a length does not convert.
bool comparedValues(std::string_view text, const kmv::MatchRule& rule,
                    std::vector<std::string>& out) {
    // Stays false once a field has failed. In `read` the new field is tried before the old result
    // is looked at, so later fields are still read and `out` gets its full number of values.
    bool readable = true;
    auto read = [&](std::string_view tag) {
        std::string value;
        readable = kmv::tryTextValue(text, tag, kmv::findNoCase(text, tag), value) && readable;
        return value;
    };
    // The values are compared by position, which works because the rule alone decides how many
    // there are and in what order: band, mode part, station, satellite. A field the rule does not
    // use is not read, so a bad SUBMODE length does not make a QSO unreadable when modes are
    // compared exactly.
    out.push_back(read("<BAND:"));
    const std::string mode = read("<MODE:");
    switch (rule.mode) {
        case kmv::MatchRule::ModeLevel::Exact:
            out.push_back(mode);
            break;
        // Mode and submode are normalised together, and both results are compared, so two
        // spellings of one submode match while two submodes of one mode stay apart.
        case kmv::MatchRule::ModeLevel::Submode: {
            const std::string submode = read("<SUBMODE:");
            out.emplace_back(kmv::normalMode(mode, submode).mode);
            out.emplace_back(kmv::normalMode(mode, submode).submode);
            break;
        }
        case kmv::MatchRule::ModeLevel::Family:
            out.emplace_back(kmv::modeFamily(mode, read("<SUBMODE:")));
            break;
    }
    if (rule.station) {
        // OPERATOR stands in only where the STATION_CALLSIGN tag is missing. The choice goes by
        // the tag's presence, not its value: an empty station field is still the one compared, and
        // one with a bad length makes the QSO unreadable instead of falling back.
        out.push_back(kmv::findNoCase(text, "<STATION_CALLSIGN:") != std::string_view::npos
                          ? read("<STATION_CALLSIGN:")
                          : read("<OPERATOR:"));
    }
    if (rule.satellite) {
        out.push_back(read("<SAT_NAME:"));
    }
    return readable;
}

// Deliberately plain: within a call, each QSO is measured against each other one, with no sorting
// and no shortcut. It shares the field readers with the preview, so what it checks is the pairing
// and the binning.
Gaps referenceGaps(const std::vector<std::string>& records, const kmv::MatchRule& rule = {}) {
    struct Qso {
        double time = 0;
        std::vector<std::string> compared;
    };
    // The views point into `records`, which the caller keeps for the whole call. QSOs without a
    // call value never enter the map and so count neither in a bin nor as unreadable.
    std::map<std::string, std::vector<std::string_view>> byCall;
    for (const std::string& text : records) {
        if (const auto call = kmv::callValue(text)) {
            byCall[*call].push_back(text);
        }
    }
    Gaps gaps;
    for (const auto& [call, texts] : byCall) {
        if (texts.size() < 2) {
            continue;  // shares its call with no QSO
        }
        std::vector<Qso> qsos;
        for (const std::string_view text : texts) {
            Qso qso;
            bool readable = kmv::tryQsoTime(text, kmv::findNoCase(text, kmv::kQsoDateTag),
                                            kmv::findNoCase(text, kmv::kTimeOnTag),
                                            qso.time) == kmv::TimeFault::None;
            readable = comparedValues(text, rule, qso.compared) && readable;
            if (readable) {
                qsos.push_back(qso);
            } else {
                // An unreadable QSO is counted once, however many of its fields are bad, and is no
                // neighbour for the others: it cannot shorten their nearest gap.
                ++gaps.unreadable;
            }
        }
        for (std::size_t i = 0; i < qsos.size(); ++i) {
            // The distance counts in both directions, whatever the log order. A QSO whose call
            // occurs again but never with the same compared values keeps an empty `nearest` and
            // goes into no bin, so the bins need not add up to the number of readable QSOs.
            std::optional<double> nearest;
            for (std::size_t j = 0; j < qsos.size(); ++j) {
                if (j != i && qsos[j].compared == qsos[i].compared) {
                    const double gap = std::abs(qsos[j].time - qsos[i].time);
                    nearest = std::min(nearest.value_or(gap), gap);
                }
            }
            if (nearest) {
                // Times are in days, so the gap is scaled by 86400 and rounded to whole seconds;
                // without rounding, a 10 s gap could come out a hair above 10 and land one bin too
                // high. The comparison is strict, so a gap equal to a bound stays in that bound's
                // bin: with a first bound of 10, 10 s goes to bin 0 and 11 s to bin 1.
                const std::int64_t seconds = std::llround(*nearest * 86400);
                std::size_t bin = 0;
                while (bin < kmv::kGapBounds.size() && seconds > kmv::kGapBounds[bin]) {
                    ++bin;
                }
                ++gaps.bins[bin];
            }
        }
    }
    return gaps;
}

Gaps gapsOf(const kmv::PreviewResult& result) {
    Gaps gaps;
    // A new Gaps starts with its zeroed bins, which must go before the preview's own are appended.
    // The number of bins then takes part in the comparison as well, so a histogram with one too
    // few or too many is found.
    gaps.bins.clear();
    for (const kmv::GapBin& bin : result.gaps) {
        gaps.bins.push_back(bin.qsos);
    }
    gaps.unreadable = result.unreadable;
    return gaps;
}

// The pair file's pairs: the kept QSO's text and its duplicate's.
struct TextPair {
    std::string kept;
    std::string duplicate;
};

std::vector<TextPair> pairFile(const std::string& path) {
    const std::string bytes = kmv::test::readFile(path);
    std::vector<std::string> lines;
    // The added 7 is the length of "<EOH>" and its line end, which puts the start on the first
    // line after the header. Each line ends in two characters, hence the step of 2 past its end.
    for (std::size_t at = bytes.find("<EOH>\r\n") + 7; at < bytes.size();) {
        const std::size_t end = bytes.find("\r\n", at);
        lines.push_back(bytes.substr(at, end - at));
        at = end + 2;
    }
    std::vector<TextPair> pairs;
    for (std::size_t i = 0; i + 1 < lines.size(); i += 2) {
        // The lines alternate, the kept QSO first and its duplicate next. The five-character
        // prefixes are checked and cut off, so what remains can be compared with a record's text
        // from the log. A QSO with several duplicates appears again in each of their pairs.
        EXPECT_EQ(lines[i].substr(0, 5), "QSO1 ");
        EXPECT_EQ(lines[i + 1].substr(0, 5), "DUPE ");
        pairs.push_back(TextPair{lines[i].substr(5), lines[i + 1].substr(5)});
    }
    return pairs;
}

using Tallies = std::vector<std::pair<std::string, std::uint64_t>>;

Tallies talliesOf(const std::vector<kmv::PreviewTally>& tallies) {
    Tallies out;
    for (const kmv::PreviewTally& t : tallies) {
        out.emplace_back(t.value, t.duplicates);
    }
    return out;
}

// Counts, most first, ties by value.
Tallies ranked(const std::map<std::string, std::uint64_t>& counts) {
    // The map hands out its entries sorted by value, and the stable sort by count keeps that order
    // among equals: CW 1, SSB 1 and an empty mode 2 become the empty mode, CW, SSB. A plain sort
    // could swap CW and SSB.
    Tallies out(counts.begin(), counts.end());
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    return out;
}

// The chosen window's pairs and tallies against the pair file of a search
// run at that window (`runCompleted`), which the folder of `path` holds.
void expectChosenPairsMatchPairFile(const kmv::PreviewResult& preview,
                                    const kmv::PreviewRequest& request, const std::string& path,
                                    const std::vector<std::string>& records, bool runCompleted,
                                    const std::string& what) {
    if (!runCompleted) {
        // A failed search writes no pair file: nothing is listed.
        EXPECT_TRUE(preview.pairs.empty()) << what;
        EXPECT_EQ(preview.pairsTotal, 0u) << what;
        EXPECT_TRUE(preview.bands.empty() && preview.modes.empty()) << what;
        return;
    }
    // The name follows from a log called log.adi, so the caller must have stored it under that
    // name. Each search at another window writes this file anew, so the check has to come right
    // after the search at the chosen window.
    const std::string pairPath =
        (std::filesystem::path(path).parent_path() / "log_dupe.adi").string();
    const std::vector<TextPair> pairs = pairFile(pairPath);
    // The total counts the whole pair file, while the list stops at the request's limit: with 7
    // pairs and a limit of 2, the total is 7 and the first 2 are listed.
    EXPECT_EQ(preview.pairsTotal, pairs.size()) << what;
    ASSERT_EQ(preview.pairs.size(), std::min(pairs.size(), request.pairsListed)) << what;
    // QSO numbers start at 1 and count each record, those without a call included. A number
    // outside the log gives a text that matches no record, so the check fails with a readable
    // message instead of indexing out of range.
    auto textOf = [&](const kmv::PreviewQso& qso) {
        return qso.number >= 1 && qso.number <= records.size() ? records[qso.number - 1]
                                                               : std::string("(no such QSO)");
    };
    for (std::size_t i = 0; i < preview.pairs.size(); ++i) {
        const kmv::PreviewPair& pair = preview.pairs[i];
        EXPECT_EQ(textOf(pair.kept), pairs[i].kept) << what << ", pair " << i;
        EXPECT_EQ(textOf(pair.duplicate), pairs[i].duplicate) << what << ", pair " << i;
        // The gap is the duplicate's time minus the kept one's, sign and all: a duplicate logged
        // later but made 30 s earlier gives -30. The difference in days is rounded to whole
        // seconds before it is compared.
        const std::string call = kmv::callValue(pairs[i].kept).value_or("");
        const double days =
            kmv::test::qsoTime(pairs[i].duplicate, call) - kmv::test::qsoTime(pairs[i].kept, call);
        EXPECT_EQ(pair.gapSeconds, std::round(days * 86400)) << what << ", pair " << i;
    }
    // Tallied over the pairs in the file, not just the listed ones, and by the duplicate's own
    // band and mode. A short list must not change these counts.
    std::map<std::string, std::uint64_t> bands;
    std::map<std::string, std::uint64_t> modes;
    for (const TextPair& pair : pairs) {
        ++bands[kmv::test::bandValue(pair.duplicate)];
        ++modes[kmv::test::modeValue(pair.duplicate)];
    }
    EXPECT_EQ(talliesOf(preview.bands), ranked(bands)) << what;
    EXPECT_EQ(talliesOf(preview.modes), ranked(modes)) << what;
}

// The preview of `bytes`, then a search at each of its windows; the folder
// holds nothing but the log after the preview. Checks the histogram against
// the reference and the chosen window's pairs against that search's pair
// file. Gives the rows that failed.
std::size_t expectRowsMatchSearches(const std::string& bytes, const std::string& what,
                                    const kmv::PreviewRequest& request,
                                    const kmv::RunTuning& tuning = {}) {
    const std::vector<PreviewWindow>& windows = request.windows;
    TempDir dir;
    const std::string path = dir.file("log.adi");
    writeFile(path, bytes);
    kmv::QuietHost host;
    const kmv::PreviewResult preview = kmv::preview(host, path, request, tuning);
    // Checked before the first search, because the searches below write their output into this
    // same folder.
    EXPECT_EQ(dir.list(), std::vector<std::string>{"log.adi"}) << what;
    if (preview.outcome != kmv::Outcome::Completed) {
        // A failure met before any pairing ends the search at every window.
        for (const PreviewWindow& window : windows) {
            const kmv::RunResult run = searchAt(path, window, nullptr, {}, request.rule);
            EXPECT_EQ(preview.outcome, run.outcome) << what << " at " << windowName(window);
            EXPECT_EQ(preview.message, run.message) << what << " at " << windowName(window);
        }
        // Counts each window as failed, in line with what the searches just showed.
        return windows.size();
    }
    if (preview.rows.size() != windows.size()) {
        // GoogleTest's ASSERT macros can only be used in functions returning void, so this one
        // records the failure and returns by hand. The loop further down indexes the rows by
        // window and needs the sizes to agree.
        ADD_FAILURE() << what << ": " << preview.rows.size() << " rows";
        return 0;
    }
    EXPECT_EQ(preview.logBytes, bytes.size()) << what;
    // A search at the chosen window that previews its own log on the way
    // (for its report) finds what the preview finds, without reading the
    // log again; small pairing batches and chunks split the calls among
    // several of both.
    for (const std::size_t batchBytes : {std::size_t{64} << 20, std::size_t{1}}) {
        // Starts from the caller's tuning, so its chunk size and threading hold here too; only the
        // batch size changes, from 64 MiB to a single byte. The searches further down, one for
        // each window, run with default tuning.
        kmv::RunTuning runTuning = tuning;
        runTuning.pairingBatchBytes = batchBytes;
        kmv::PreviewResult alongside;
        const kmv::RunPreview asked{request, alongside};
        const kmv::RunResult run = searchAt(path, request.chosen, &asked, runTuning, request.rule);
        EXPECT_EQ(alongside.outcome, run.outcome) << what;
        // The rest can be compared only if the search completed. When the chosen window ends in a
        // failure, the preview alone still completes and holds the message in that window's row,
        // while the search and the preview it makes end as failed.
        if (run.outcome == kmv::Outcome::Completed) {
            expectSamePreview(alongside, preview, what + ", made by the search");
        }
    }
    const std::vector<std::string> records = recordsOf(path);
    EXPECT_EQ(gapsOf(preview), referenceGaps(records, request.rule)) << what;
    std::size_t failed = 0;
    for (std::size_t w = 0; w < windows.size(); ++w) {
        const kmv::PreviewRow& row = preview.rows[w];
        EXPECT_EQ(row.window, windows[w]);
        // Each window gets a complete search of its own, which makes the table's single pass
        // answer for its count or its message row by row. The rule must be the request's, or the
        // two would be pairing by different fields.
        const kmv::RunResult run = searchAt(path, windows[w], nullptr, {}, request.rule);
        if (run.outcome == kmv::Outcome::Completed) {
            EXPECT_FALSE(row.failure)
                << what << " at " << windowName(windows[w]) << ": " << row.failure.value_or("");
            EXPECT_EQ(row.duplicates, run.duplicates) << what << " at " << windowName(windows[w]);
        } else {
            ++failed;
            // A row without a failure turns into "(none)", so a search that failed where the
            // preview counted duplicates shows up as a mismatch of messages.
            EXPECT_EQ(row.failure.value_or("(none)"), run.message)
                << what << " at " << windowName(windows[w]);
        }
        if (w == preview.chosenRow) {
            EXPECT_EQ(windows[w], request.chosen) << what;
            expectChosenPairsMatchPairFile(preview, request, path, records,
                                           run.outcome == kmv::Outcome::Completed,
                                           what + " at " + windowName(windows[w]));
        }
    }
    return failed;
}

// The table of `windows`, the chosen one among them.
kmv::PreviewRequest requestOf(const std::vector<PreviewWindow>& windows, std::size_t chosen,
                              std::size_t pairsListed = 5000) {
    // The index wraps around, so a test can pass its seed directly: with 16 windows, seed 17
    // chooses window 1. The last member is the match rule, left at its default for the caller to
    // set.
    return kmv::PreviewRequest{windows, windows[chosen % windows.size()], pairsListed, {}};
}

TEST(Preview, TableHoldsTheDefaultWindowsAndTheChosenOne) {
    using W = std::vector<PreviewWindow>;
    const W defaults{10,   30,   60,    120,   300,   600,   900,         1800,
                     3600, 7200, 21600, 43200, 86400, 90000, std::nullopt};
    EXPECT_EQ(kmv::previewWindows(), defaults);
    EXPECT_EQ(kmv::previewWindows(PreviewWindow{60}), defaults);
    EXPECT_EQ(kmv::previewWindows(PreviewWindow{std::nullopt}), defaults);
    // A window the table lacks is inserted in ascending order, 0 in front and 45 between 30 and
    // 60; one it already has is not repeated. No limit stays last.
    W with0 = defaults;
    with0.insert(with0.begin(), 0);
    EXPECT_EQ(kmv::previewWindows(PreviewWindow{0}), with0);
    W with45 = defaults;
    with45.insert(with45.begin() + 2, 45);
    EXPECT_EQ(kmv::previewWindows(PreviewWindow{45}), with45);
}

TEST(Preview, EveryRowEqualsASearchOnGeneratedLogs) {
    // Asking for 0 adds a row to the 15 default ones. Sixty seeds over 16 windows choose each
    // window at least three times.
    const std::vector<PreviewWindow> windows = kmv::previewWindows(PreviewWindow{0});
    for (std::uint64_t seed = 1; seed <= 60; ++seed) {
        const kmv::testing::GeneratedLog log = kmv::testing::generateLog(seed);
        // Chunks of one call at a time or of all calls at once, on one
        // thread or two: the same rows.
        kmv::RunTuning tuning;
        // The remainders of the seed mix the settings. Seed 12, for example, takes chunks of one
        // record, runs inline, lists at most 2 pairs and chooses window 12 of the table, 43200 s.
        tuning.previewChunkRecords = seed % 2 == 0 ? 1 : tuning.previewChunkRecords;
        tuning.inlineOnly = seed % 3 == 0;
        // Every window chosen in turn, now and then with few pairs listed.
        const kmv::PreviewRequest request = requestOf(windows, seed, seed % 4 == 0 ? 2 : 5000);
        expectRowsMatchSearches(log.bytes,
                                "seed " + std::to_string(seed) + " (" + log.description + ")",
                                request, tuning);
    }
}

// With each match rule, on generated logs that hold the fields it reads.
TEST(Preview, EveryRowEqualsASearchWithEachRule) {
    const std::vector<PreviewWindow> windows = kmv::previewWindows(PreviewWindow{60});
    // Between them the four rules use both looser mode levels, the station and the satellite,
    // alone and combined. The seed's remainder by 4 picks one, so 24 seeds give each rule six
    // logs.
    std::vector<kmv::MatchRule> rules(4);
    rules[0].mode = kmv::MatchRule::ModeLevel::Submode;
    rules[1].mode = kmv::MatchRule::ModeLevel::Family;
    rules[1].station = true;
    rules[2].satellite = true;
    rules[3].mode = kmv::MatchRule::ModeLevel::Submode;
    rules[3].station = rules[3].satellite = true;
    for (std::uint64_t seed = 1; seed <= 24; ++seed) {
        const kmv::testing::GeneratedLog log = kmv::testing::generateLog(seed);
        kmv::PreviewRequest request = requestOf(windows, seed);
        // Set in the request, from where expectRowsMatchSearches passes it on to the searches and
        // to the reference histogram.
        request.rule = rules[seed % rules.size()];
        kmv::RunTuning tuning;
        tuning.inlineOnly = seed % 3 == 0;
        expectRowsMatchSearches(
            kmv::testing::withMatchFields(log.bytes, seed),
            "seed " + std::to_string(seed) + " with " + kmv::ruleText(request.rule), request,
            tuning);
    }
}

TEST(Preview, EveryRowEqualsASearchOnBadFields) {
    auto qso = [](const std::string& call, const std::string& date, const std::string& time,
                  const std::string& band = "<BAND:3>20M") {
        // The lengths of call and time are worked out from the text, but the date's is fixed at 8,
        // so a case must pass eight characters, bad ones included. The band comes as a whole
        // field, which lets a case write a length that is no number.
        return "<CALL:" + std::to_string(call.size()) + ">" + call + "<QSO_DATE:8>" + date +
               "<TIME_ON:" + std::to_string(time.size()) + ">" + time + band + "<MODE:2>CW<EOR>";
    };
    const std::vector<PreviewWindow> windows = kmv::previewWindows(PreviewWindow{1});
    const struct {
        const char* what;
        std::vector<std::string> lines;
    } cases[] = {
        // A bad band far from its call's other QSO: read only at wide windows.
        {"late bad band",
         {qso("AA1A", "20240101", "000000"), qso("AA1A", "20240101", "000005"),
          qso("AA1A", "20240101", "230000", "<BAND:X>20M")}},
        {"bad date in the second call",
         {qso("K1X", "20240101", "120000"), qso("W2Y", "20240101", "120000"),
          qso("K1X", "20240101", "120030"), qso("W2Y", "2024013X", "120000")}},
        {"bad band length",
         {qso("N3Z", "20240101", "000000"), qso("N3Z", "20240101", "000005", "<BAND:X>20M")}},
        {"bad call length", {qso("N3Z", "20240101", "000000"), "<CALL:Q>N3Z<EOR>"}},
        {"no calls", {"<QSO_DATE:8>20240101<EOR>", "<QSO_DATE:8>20240101<EOR>"}},
    };
    for (const auto& c : cases) {
        // Each case runs twice: in chunks of one record with 30 s chosen, then with the default
        // tuning and the last window, no limit, chosen. A failure must give the same rows wherever
        // the chunks are cut.
        kmv::RunTuning oneCallAtATime;
        oneCallAtATime.previewChunkRecords = 1;
        expectRowsMatchSearches(adifLog(c.lines), c.what, requestOf(windows, 2), oneCallAtATime);
        // No limit chosen: where its row fails, nothing is listed.
        const std::size_t failed = expectRowsMatchSearches(adifLog(c.lines), c.what,
                                                           requestOf(windows, windows.size() - 1));
        if (std::string_view(c.what) == "late bad band") {
            // Counts at the narrow windows, the failure at the wide ones.
            EXPECT_GT(failed, 0u);
            EXPECT_LT(failed, windows.size());
        }
    }
    expectRowsMatchSearches("no header here\r\n", "missing header", requestOf(windows, 0));
}

// Every real sample log, with 60 s and with no limit chosen.
TEST(Preview, EveryRowEqualsASearchOnSampleLogs) {
    const std::filesystem::path samples = KMV_SAMPLES_DIR;
    if (!std::filesystem::is_directory(samples)) {
        GTEST_SKIP() << "no sample logs at " << samples.string();
    }
    int logs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(samples)) {
        if (entry.path().extension() != ".adi") {
            continue;
        }
        ++logs;
        // The bytes go into a temporary folder before anything is searched, so the searches'
        // output never lands among the samples.
        const std::string bytes = kmv::test::readFile(entry.path().string());
        for (const PreviewWindow chosen : {PreviewWindow{60}, PreviewWindow{}}) {
            expectRowsMatchSearches(bytes, entry.path().filename().string(),
                                    kmv::PreviewRequest::of(chosen));
        }
    }
    // A sample folder without a single .adi file fails here, where the loop alone would pass
    // without having tested anything.
    EXPECT_GT(logs, 0);
}

// The chosen window's pairs show the fields as the log writes them, in the
// pair file's order, with signed gaps; the histogram bins its edges as
// "up to"; a call seen once is never in it, however bad its fields.
TEST(Preview, ListsThePairsAndBinsTheGaps) {
    TempDir dir;
    const std::string path = dir.file("log.adi");
    writeFile(path,
              adifLog({
                  "<QSO_DATE:8>20240101<TIME_ON:4>1200<EOR>",
                  "<call:4>aa1a<qso_date:8>20240101<time_on:6>120030<band:3>20m<mode:2>Cw<EOR>",
                  "<CALL:4>W2YZ<QSO_DATE:8>20240101<TIME_ON:4>1200<BAND:3>40M<EOR>",
                  "<CALL:4>AA1A<QSO_DATE:8>20240101<TIME_ON:4>1200<BAND:3>20M<MODE:2>CW<EOR>",
                  "<CALL:4>W2YZ<QSO_DATE:8>20240101<TIME_ON:6>120045<BAND:3>40M<EOR>",
                  "<CALL:4>W2YZ<QSO_DATE:8>20240101<TIME_ON:6>120050<BAND:3>40M<EOR>",
                  "<CALL:3>K9Q<QSO_DATE:8>20240102<TIME_ON:6>000000<BAND:3>20M<MODE:3>SSB<EOR>",
                  "<CALL:3>K9Q<QSO_DATE:8>20240102<TIME_ON:6>000010<BAND:3>20M<MODE:3>SSB<EOR>",
                  // 365 days and a second apart.
                  "<CALL:3>N0B<QSO_DATE:8>20230101<TIME_ON:6>000000<BAND:3>20M<MODE:2>CW<EOR>",
                  "<CALL:3>N0B<QSO_DATE:8>20240101<TIME_ON:6>000001<BAND:3>20M<MODE:2>CW<EOR>",
                  "<CALL:3>N0B<QSO_DATE:8>20240601<TIME_ON:6>000000<BAND:X>20M<MODE:2>CW<EOR>",
                  "<CALL:3>Z9Z<QSO_DATE:8>2024013X<TIME_ON:6>000000<EOR>",
              }));
    using kmv::PreviewQso;
    // The first record has no call but still takes number 1, so these are 2 and 3. W2YZ logs no
    // mode, which shows as an empty text.
    const PreviewQso aa1a{2, "aa1a", "20m", "Cw", "20240101", "120030"};
    const PreviewQso w2yz{3, "W2YZ", "40M", "", "20240101", "1200"};
    // At 60 s there are four pairs, AA1A's, two of W2YZ's and K9Q's, of which the limit of 3
    // leaves out the last. Both W2YZ gaps are measured from the kept QSO, 45 and 50 s, not from
    // one duplicate to the next. The tallies still cover all four.
    const struct {
        PreviewWindow chosen;
        std::size_t listed;
        std::vector<kmv::PreviewPair> pairs;
        std::uint64_t total;
        Tallies bands;
        Tallies modes;
    } cases[] = {
        {60,
         3,
         {{aa1a, {4, "AA1A", "20M", "CW", "20240101", "1200"}, -30},
          {w2yz, {5, "W2YZ", "40M", "", "20240101", "120045"}, 45},
          {w2yz, {6, "W2YZ", "40M", "", "20240101", "120050"}, 50}},
         4,
         {{"20M", 2}, {"40M", 2}},
         {{"", 2}, {"CW", 1}, {"SSB", 1}}},
        // N0B's bad band ends the search with no limit.
        {std::nullopt, 3, {}, 0, {}, {}},
    };
    for (const auto& c : cases) {
        kmv::PreviewRequest request = kmv::PreviewRequest::of(c.chosen);
        request.pairsListed = c.listed;
        kmv::QuietHost host;
        const kmv::PreviewResult result = kmv::preview(host, path, request);
        const std::string what = windowName(c.chosen);
        ASSERT_EQ(result.outcome, kmv::Outcome::Completed) << result.message;
        EXPECT_EQ(result.rows[result.chosenRow].window, c.chosen);
        ASSERT_EQ(result.pairs.size(), c.pairs.size()) << what;
        for (std::size_t i = 0; i < c.pairs.size(); ++i) {
            // The text fields are compared as one vector, so a mismatch prints all five of them
            // side by side.
            for (const auto& [got, want] :
                 {std::pair{result.pairs[i].kept, c.pairs[i].kept},
                  std::pair{result.pairs[i].duplicate, c.pairs[i].duplicate}}) {
                EXPECT_EQ(got.number, want.number) << what << ", pair " << i;
                EXPECT_EQ(std::vector({got.call, got.band, got.mode, got.date, got.time}),
                          std::vector({want.call, want.band, want.mode, want.date, want.time}))
                    << what << ", pair " << i;
            }
            EXPECT_EQ(result.pairs[i].gapSeconds, c.pairs[i].gapSeconds) << what << ", pair " << i;
        }
        EXPECT_EQ(result.pairsTotal, c.total) << what;
        EXPECT_EQ(talliesOf(result.bands), c.bands) << what;
        EXPECT_EQ(talliesOf(result.modes), c.modes) << what;
        // Whatever the window: <= 10 s holds W2YZ's two 5 s gaps and K9Q's
        // 10 s; <= 1 min AA1A's 30 s and W2YZ's 45 s; beyond 365 days N0B.
        Gaps want;
        // The bins count QSOs, not pairs, each by its nearest match: 4 + 3 + 2 are the nine
        // readable QSOs of the repeated calls. The unreadable one is N0B's with the bad band
        // length. Z9Z's bad date is not counted, as its call occurs once.
        want.bins = {4, 3, 0, 0, 0, 0, 0, 0, 0, 0, 2};
        want.unreadable = 1;
        EXPECT_EQ(gapsOf(result), want) << what;
    }
}

// A log that cannot be read ends the preview with the search's message.
TEST(Preview, UnreadableLogFailsAsTheSearchDoes) {
    TempDir dir;
    // A folder with a log's extension exists at its path yet cannot be read as a file, a different
    // failure from the missing name beside it.
    std::filesystem::create_directory(dir.path() / "folder.adi");
    for (const std::string& path : {dir.file("none.adi"), dir.file("folder.adi")}) {
        kmv::QuietHost host;
        const kmv::PreviewResult preview = kmv::preview(host, path, kmv::previewWindows());
        const kmv::RunResult run = searchAt(path, 60);
        EXPECT_EQ(preview.outcome, kmv::Outcome::Failed) << path;
        EXPECT_EQ(preview.outcome, run.outcome) << path;
        EXPECT_EQ(preview.message, run.message) << path;
    }
}

TEST(Preview, CountsQsosAndCalls) {
    TempDir dir;
    const std::string path = dir.file("log.adi");
    writeFile(path, adifLog({"<CALL:4>aa1a<QSO_DATE:8>20240101<TIME_ON:4>0000<EOR>",
                             "<CALL:4>AA1A<QSO_DATE:8>20240101<TIME_ON:4>0000<EOR>",
                             "<CALL:3>K1X<QSO_DATE:8>20240101<TIME_ON:4>0000<EOR>",
                             "<QSO_DATE:8>20240101<TIME_ON:4>0000<EOR>"}));
    kmv::QuietHost host;
    const kmv::PreviewResult result = kmv::preview(host, path, kmv::previewWindows());
    ASSERT_EQ(result.outcome, kmv::Outcome::Completed) << result.message;
    // The QSO without a call counts among the four. "aa1a" and "AA1A" are one call, which leaves
    // two calls, one of them repeated. Its two QSOs have the same time, so even the narrowest row,
    // 10 s, holds one duplicate.
    EXPECT_EQ(result.qsos, 4u);
    EXPECT_EQ(result.qsosWithoutCall, 1u);
    EXPECT_EQ(result.calls, 2u);
    EXPECT_EQ(result.repeatedCalls, 1u);
    EXPECT_EQ(result.rows.front().duplicates, 1);
}

// One pass does not count lines ahead: while the log is read, the bar runs
// over its bytes, up to the whole log.
TEST(Preview, BarFollowsTheBytesRead) {
    TempDir dir;
    const std::string path = dir.file("log.adi");
    writeFile(path, kmv::testing::generateLog(7).bytes);
    const auto size = static_cast<std::int64_t>(std::filesystem::file_size(path));
    kmv::test::RecordingHost host;
    std::vector<std::int64_t> positions;
    host.onEvents = [&](kmv::test::RecordingHost& h) {
        // Events also arrive in other phases of the preview, where the bar may stand for something
        // else; the status text picks out the reading.
        if (h.status_ == kmv::text::kPreviewReading) {
            EXPECT_EQ(h.maximum_, size);
            positions.push_back(h.position_);
        }
    };
    kmv::RunTuning tuning;
    // Blocks this small spread the reading over many events. With a block as large as the log, the
    // bar would jump to its end at once and there would be no progress to check.
    tuning.ioBlockBytes = 61;
    const kmv::PreviewResult result = kmv::preview(host, path, kmv::previewWindows(), tuning);
    ASSERT_EQ(result.outcome, kmv::Outcome::Completed) << result.message;
    ASSERT_GT(positions.size(), 10u);
    // Equal neighbours are allowed, since the bar need not move between two events; going back is
    // not. The first position must lie in the first half and the last one at the exact file size.
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    EXPECT_LT(positions.front(), size / 2);
    EXPECT_EQ(positions.back(), size);
}

// A confirmed stop ends the preview with nothing written.
TEST(Preview, StopsWhenAsked) {
    TempDir dir;
    const std::string path = dir.file("log.adi");
    writeFile(path, kmv::testing::generateLog(7).bytes);
    kmv::test::RecordingHost host;
    // The request is raised again at every event, yet the user must be asked only once, as the
    // count of confirmations checks below.
    host.onEvents = [](kmv::test::RecordingHost& h) { h.breakRequest = true; };
    const kmv::PreviewResult result = kmv::preview(host, path, kmv::previewWindows());
    EXPECT_EQ(result.outcome, kmv::Outcome::Stopped);
    EXPECT_EQ(host.confirmations, 1);
    EXPECT_EQ(dir.list(), std::vector<std::string>{"log.adi"});
}

// A search that previews its log for a report, stopped at points all through
// the run (its table's helper a few chunks behind it then), ends as a stopped
// search and leaves no preview.
TEST(Preview, SearchWithItsPreviewStopsWhenAsked) {
    TempDir dir;
    const std::string path = dir.file("log.adi");
    writeFile(path, kmv::testing::generateLog(7).bytes);
    const kmv::PreviewRequest request = kmv::PreviewRequest::of(60);
    kmv::RunTuning tuning;
    tuning.previewChunkRecords = 1;
    // A first search, without a preview, counts how many events a whole run gives; the stopping
    // points are then taken as fractions of that count, so they follow the log's size.
    int events = 0;
    {
        kmv::test::RecordingHost host;
        host.onEvents = [&](kmv::test::RecordingHost&) { ++events; };
        kmv::Run(host, tuning).start(path);
    }
    // More than 8 events keep the four points apart and in order: with 9 they are 1, 2, 4 and 7.
    ASSERT_GT(events, 8);
    for (const int stopAt : {1, events / 4, events / 2, events - 2}) {
        kmv::test::RecordingHost host;
        int seen = 0;
        // From the chosen event on the request stays raised, so a run that does not look at it
        // during that very event still finds it at a later one.
        host.onEvents = [&](kmv::test::RecordingHost& h) { h.breakRequest = ++seen >= stopAt; };
        kmv::PreviewResult preview;
        const kmv::RunPreview alongside{request, preview};
        const kmv::RunResult run = kmv::Run(host, tuning).start(path, &alongside);
        EXPECT_EQ(run.outcome, kmv::Outcome::Stopped) << "stopped at event " << stopAt;
        EXPECT_EQ(preview.outcome, kmv::Outcome::Stopped) << "stopped at event " << stopAt;
        // The preview passed in must not keep rows or pairs found before the stop, which a report
        // could take for a complete table.
        EXPECT_TRUE(preview.rows.empty() && preview.pairs.empty()) << "stopped at event " << stopAt;
    }
}

}  // namespace
