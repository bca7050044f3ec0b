// The report page: the log's texts escaped wherever they land, its policy
// admitting only its own style and script, and everything said without the
// script.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "output/report.h"
#include "output/sha256.h"
#include "support/test_util.h"

namespace kmv {
namespace {

using test::count;

// The text between `open` and the next `close` after it.
std::string between(const std::string& text, std::string_view open, std::string_view close) {
    // A missing `open` gives an empty string, in which a search for unwanted text finds nothing,
    // so a caller that looks for absence has to assert first that it got something, as the policy
    // test does.
    const std::size_t start = text.find(open);
    if (start == std::string::npos) {
        return {};
    }
    const std::size_t from = start + open.size();
    // With no `close` after `open` the length becomes huge and substr cuts it at the end of the
    // text, so the rest of the text comes back.
    return text.substr(from, text.find(close, from) - from);
}

// Band, mode and date are fixed, so the QSOs made here differ in number, call and time alone.
PreviewQso qso(std::uint64_t number, std::string call, std::string time) {
    return PreviewQso{number, std::move(call), "20M", "CW", "20240315", std::move(time)};
}

// A small completed preview: three windows (60 s chosen), two pairs.
PreviewResult sample() {
    PreviewResult result;
    result.outcome = Outcome::Completed;
    result.qsos = 5;
    result.calls = 2;
    result.repeatedCalls = 1;
    // The last row is a window that could not be read: no seconds, and a failure text whose quotes
    // must come out escaped.
    result.rows = {{10, 0, {}}, {60, 2, {}}, {std::nullopt, 0, "'X' is not a valid integer"}};
    // Row 1 is the 60 s window; its 2 duplicates agree with `pairsTotal` and with the two pairs
    // listed below.
    result.chosenRow = 1;
    // One bin for each bound and a last one without a bound, hence `<=`. The counts run 1, 8, 15
    // and so on, all different, so each bar can be looked up by its own number.
    for (std::size_t i = 0; i <= kGapBounds.size(); ++i) {
        result.gaps.push_back(
            {i < kGapBounds.size() ? std::optional(kGapBounds[i]) : std::nullopt, 7 * i + 1});
    }
    result.unreadable = 4;
    // The gaps follow from the times: 120000 to 120030 is 30 s, 130000 to 130040 is 40 s. The last
    // call is in small letters so that the page has two spellings to show.
    result.pairs = {{qso(1, "K1ABC", "120000"), qso(2, "K1ABC", "120030"), 30},
                    {qso(3, "K1ABC", "130000"), qso(4, "k1abc", "130040"), 40}};
    result.pairsTotal = 2;
    result.bands = {{"20M", 2}};
    result.modes = {{"CW", 2}};
    return result;
}

ReportInfo sampleInfo() {
    // `run` stays unset, which makes the page a preview's. The size has four digits so that the
    // thousands separator shows.
    ReportInfo info;
    info.logPath = "/logs/contest.adi";
    info.logBytes = 1234;
    info.madeAt = "2026-12-17 23:00:00";
    return info;
}

TEST(Report, LogTextsAreEscapedWhereverTheyStand) {
    // Each text tries to leave another context: element text, a double-quoted attribute, a
    // single-quoted one, the script, and the title or style. The last one already holds an entity,
    // whose & must be escaped once more to show as written.
    const std::vector<std::string> hostile = {
        "<script>alert(1)</script>", "\"><img src=x onerror=alert(1)>",
        "'><svg onload=alert(1)>",   "</script><script>alert(1)</script>",
        "</title></style><b>&amp;",
    };
    // `put` writes the text into one place of the result or the info; `name` tells in the trace
    // which place let it through.
    struct Place {
        std::string name;
        std::function<void(PreviewResult&, ReportInfo&, const std::string&)> put;
    };
    const std::vector<Place> places = {
        {"kept call", [](auto& r, auto&, auto& t) { r.pairs[0].kept.call = t; }},
        {"duplicate call", [](auto& r, auto&, auto& t) { r.pairs[1].duplicate.call = t; }},
        {"band", [](auto& r, auto&, auto& t) { r.pairs[0].kept.band = t; }},
        {"mode", [](auto& r, auto&, auto& t) { r.pairs[0].duplicate.mode = t; }},
        {"date", [](auto& r, auto&, auto& t) { r.pairs[0].kept.date = t; }},
        {"time", [](auto& r, auto&, auto& t) { r.pairs[1].duplicate.time = t; }},
        {"band tally", [](auto& r, auto&, auto& t) { r.bands[0].value = t; }},
        {"mode tally", [](auto& r, auto&, auto& t) { r.modes[0].value = t; }},
        {"failure", [](auto& r, auto&, auto& t) { r.rows[2].failure = t; }},
        {"chosen failure",
         [](auto& r, auto&, auto& t) {
             // Here the chosen window itself fails, unlike the last row above, so it has no pairs
             // to list.
             r.rows[1].failure = t;
             r.pairs.clear();
         }},
        {"log path", [](auto&, auto& i, auto& t) { i.logPath = "/logs/" + t + ".adi"; }},
        {"run's files",
         [](auto&, auto& i, auto& t) {
             i.run = RunResult{Outcome::Completed, "", 2, t + "_new.adi", t + "_dupe.adi", t};
         }},
    };
    for (const Place& place : places) {
        for (const std::string& text : hostile) {
            // Fresh copies for each text, so that it stands in one place at a time and nothing is
            // left over from the place before.
            PreviewResult result = sample();
            ReportInfo info = sampleInfo();
            place.put(result, info, text);
            const std::string page = reportHtml(result, info);
            SCOPED_TRACE(place.name + ": " + text);
            EXPECT_EQ(page.find(text), std::string::npos);
            // The page has one script element of its own; a second opening or closing tag could
            // come from the log's text alone.
            EXPECT_EQ(count(page, "<script"), 1u);
            EXPECT_EQ(count(page, "</script>"), 1u);
            EXPECT_EQ(count(page, "<img"), 0u);
            // The histogram's <g> bars need an svg element of the page's own, so the search is for
            // the hostile form with its attribute.
            EXPECT_EQ(count(page, "<svg onload"), 0u);
            EXPECT_EQ(count(page, "<b>"), 0u);
            // Shown, as text.
            std::string shown;
            // The expected form is built in one pass over the characters, so the & of an entity
            // just added is not escaped again: '> becomes &#39;&gt;.
            for (const char c : text) {
                switch (c) {
                    case '<':
                        shown += "&lt;";
                        break;
                    case '>':
                        shown += "&gt;";
                        break;
                    case '&':
                        shown += "&amp;";
                        break;
                    case '"':
                        shown += "&quot;";
                        break;
                    case '\'':
                        shown += "&#39;";
                        break;
                    default:
                        shown += c;
                }
            }
            EXPECT_NE(page.find(shown), std::string::npos);
        }
    }
}

TEST(Report, BytesThatAreNotUtf8ShowAsReplacementCharacters) {
    PreviewResult result = sample();
    // The literal is split because B is a hex digit and would be taken into the \x01 escape. FF
    // occurs nowhere in UTF-8 and 01 is a control character; C3 A9 is a valid two-byte letter.
    result.pairs[0].kept.call =
        "A\xff\x01"
        "B\xC3\xA9";
    const std::string page = reportHtml(result, sampleInfo());
    // Each of the two bad bytes gives its own U+FFFD (EF BF BD), while the valid letter after B
    // passes unchanged.
    EXPECT_NE(page.find("A\xEF\xBF\xBD\xEF\xBF\xBD"
                        "B\xC3\xA9"),
              std::string::npos);
}

TEST(Report, PolicyAdmitsOnlyItsOwnStyleAndScript) {
    const std::string page = reportHtml(sample(), sampleInfo());
    const std::string policy =
        between(page, "http-equiv=\"Content-Security-Policy\" content=\"", "\"");
    ASSERT_FALSE(policy.empty());
    // A policy in a meta element governs what comes after it, so it has to stand before the style.
    EXPECT_LT(page.find("Content-Security-Policy"), page.find("<style>"));
    // The browser hashes the exact bytes between the tags, line ends included, so the texts are
    // cut out of the finished page. The tags must carry no attributes to be found here.
    const std::string script = between(page, "<script>", "</script>");
    const std::string style = between(page, "<style>", "</style>");
    EXPECT_NE(policy.find("default-src 'none'"), std::string::npos);
    EXPECT_NE(policy.find("script-src 'sha256-" + sha256Base64(script) + "'"), std::string::npos)
        << policy;
    EXPECT_NE(policy.find("style-src 'sha256-" + sha256Base64(style) + "'"), std::string::npos);
    // Covers 'unsafe-inline' and 'unsafe-eval' alike, either of which would loosen the hashes'
    // hold.
    EXPECT_EQ(policy.find("unsafe"), std::string::npos);
    // Nothing to fetch, and no style attribute the policy would refuse.
    for (const std::string_view outside : {"src=", "href=", "url(", "@import", "style=\""}) {
        EXPECT_EQ(page.find(outside), std::string::npos) << outside;
    }
}

TEST(Report, Sha256KnownDigests) {
    // The empty text is one block of padding alone; 1000 bytes fill 15 blocks of 64 and leave 40
    // bytes, which share the 16th block with the padding and the length.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU="},
        {"abc", "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0="},
        // 56 bytes: the length needs a second block.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "JI1qYdIGOLjlwCaTDD5gOaM85Flk/yFn9uzt1BnbBsE="},
        {std::string(1000, 'a'), "Qe3s5C1j6Nm/UVqbppMuHCDLyfWl0TRkWttdsblzfqM="},
    };
    for (const auto& [bytes, digest] : cases) {
        EXPECT_EQ(sha256Base64(bytes), digest) << bytes.size() << " bytes";
    }
}

// Without the script the page holds every count: the table's rows, the
// histogram's bars, the tallies and the pairs; the slider waits for it.
TEST(Report, SaysEverythingWithoutItsScript) {
    const PreviewResult result = sample();
    const std::string page = reportHtml(result, sampleInfo());
    // The slider does nothing without the script, so the page as written keeps it hidden.
    EXPECT_NE(page.find("<div id=\"slider-box\" hidden>"), std::string::npos);
    EXPECT_NE(page.find("type=\"range\""), std::string::npos);
    EXPECT_NE(page.find("data-seconds=\"10\" data-x="), std::string::npos);
    EXPECT_NE(page.find("<tr class=\"chosen\" data-seconds=\"60\""), std::string::npos);
    EXPECT_NE(page.find("data-duplicates=\"2\""), std::string::npos);
    // The quotes around X come out as entities, as the failure text passes through the same
    // escaping as the log's texts.
    EXPECT_NE(page.find("The search fails: &#39;X&#39; is not a valid integer"), std::string::npos);
    EXPECT_EQ(count(page, "<g class=\"bin\""), kGapBounds.size() + 1);
    for (const GapBin& bin : result.gaps) {
        // The closing quote is part of the search, so that the count 1 is not found inside 15.
        EXPECT_NE(page.find("data-qsos=\"" + std::to_string(bin.qsos) + "\""), std::string::npos);
    }
    EXPECT_NE(page.find("<span id=\"unreadable\">4</span>"), std::string::npos);
    EXPECT_EQ(count(between(page, "<table id=\"pairs\"", "</table>"), "<tr>"), 3u);  // head + 2
    // The duplicate's call as read, beside the kept QSO's.
    EXPECT_NE(page.find("<td>K1ABC / k1abc</td>"), std::string::npos);
    EXPECT_NE(page.find("chosen: 60 s"), std::string::npos);
    EXPECT_NE(page.find("/logs/contest.adi"), std::string::npos);
    EXPECT_NE(page.find("1,234 bytes"), std::string::npos);
    EXPECT_NE(page.find("2026-12-17 23:00:00"), std::string::npos);
    EXPECT_NE(page.find(KMV_VERSION), std::string::npos);
    // A preview names the pair file a search would write, and no files written.
    EXPECT_NE(page.find("A search run at this setting writes them all to the pair file <span "
                        "class=\"path\">/logs/contest_dupe.adi</span>"),
              std::string::npos);
    // `run` is unset in the sample info, so the page must not claim that files exist.
    EXPECT_EQ(page.find("The files written"), std::string::npos);
}

TEST(Report, ListsTheGivenPairsThenHowManyMoreAndWhere) {
    PreviewResult result = sample();
    result.pairs.assign(5000, result.pairs[0]);
    // The total is above the number of pairs given: 5003 less the 5000 listed leaves the 3 that
    // the page must mention.
    result.pairsTotal = 5003;
    ReportInfo info = sampleInfo();
    const std::string preview = reportHtml(result, info);
    // 5000 pairs and the head row.
    EXPECT_EQ(count(between(preview, "<table id=\"pairs\"", "</table>"), "<tr>"), 5001u);
    EXPECT_NE(preview.find("3 more not listed here (5,003 in all). A search run at this setting "
                           "writes them all to the pair file"),
              std::string::npos);

    // With a run given the sentence changes from what a search would write to what it wrote, and
    // the path is the run's own, not one formed from the log's name.
    info.run = RunResult{Outcome::Completed, "", 5003, "/out/n.adi", "/out/p.adi", "/out/t.adi"};
    const std::string run = reportHtml(result, info);
    EXPECT_NE(run.find("3 more not listed here (5,003 in all). The search wrote them all to the "
                       "pair file <span class=\"path\">/out/p.adi</span>"),
              std::string::npos);
    // The search is limited to this table, since the pair file's path also stands in the sentence
    // under the pairs.
    const std::string files = between(run, "<h2>The files written</h2>", "</table>");
    for (const std::string_view path : {"/out/n.adi", "/out/p.adi", "/out/t.adi"}) {
        EXPECT_NE(files.find(path), std::string::npos) << path;
    }
}

}  // namespace
}  // namespace kmv
