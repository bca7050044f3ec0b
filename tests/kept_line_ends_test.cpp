#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "adif/line_end.h"
#include "output/output_files.h"
#include "platform/files.h"
#include "search/kept_line_ends.h"
#include "support/test_util.h"

namespace kmv {
namespace {

std::vector<KeptLineEnd> listed(KeptLineEndList list) {
    std::vector<KeptLineEnd> out;
    list.forEach([&](const KeptLineEnd& k) { out.push_back(k); });
    return out;
}

TEST(KeptLineEndList, GivesBackWhatWasAppended) {
    const std::vector<KeptLineEnd> kept = {{0, LineEnd::Lf},
                                           {2, LineEnd::Cr},
                                           {40, LineEnd::CrLf},
                                           {200, LineEnd::Lf},
                                           {std::uint64_t{5} << 40, LineEnd::Cr},
                                           {(std::uint64_t{5} << 40) + 2, LineEnd::CrLf}};
    std::string coded;
    std::uint64_t end = 0;
    for (const KeptLineEnd& k : kept) {
        KeptLineEndList::append(coded, end, k);
    }
    EXPECT_EQ(listed(KeptLineEndList(coded)), kept);
    // Line ends close together take a byte each.
    EXPECT_EQ(coded.substr(0, 2).size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(coded[1]), 2u);
    EXPECT_TRUE(KeptLineEndList().empty());
}

// The new log's entry for a record made of the log's own text and kept line
// ends, by the plain rule: each kept line end as it was, each "@@" of the
// log's text between two of them as CR LF.
struct Piece {
    std::string text;
    LineEnd end = LineEnd::None;  // a kept line end instead of text
};

std::string plainEntry(const std::vector<Piece>& pieces) {
    std::string out;
    std::string own;
    auto flush = [&] {
        out += test::atSignsAsCrLf(own);
        own.clear();
    };
    for (const Piece& p : pieces) {
        if (p.end == LineEnd::None) {
            own += p.text;
            continue;
        }
        flush();
        out += textOf(p.end);
    }
    flush();
    return out + "\r\n";
}

TEST(KeptLineEnds, TheNewLogWritesEachRecordByThePlainRule) {
    // Random records of "@", "a" and kept line ends of every kind, many of
    // them side by side; each record keeps what the new log needs of them,
    // and the entries written from that match the plain rule.
    std::mt19937 dice(12);
    const LineEnd kinds[] = {LineEnd::CrLf, LineEnd::CrLf, LineEnd::Lf, LineEnd::Cr};
    KeptLineEnds table;
    std::vector<std::string> texts;
    std::vector<std::string> expected;
    std::uint64_t crLfOnlyRecordsKept = 0;
    for (std::uint64_t record = 0; record < 3000; ++record) {
        std::vector<Piece> pieces;
        std::string raw;
        std::string coded;
        std::uint64_t end = 0;
        bool crLfOnly = true;
        for (int n = static_cast<int>(dice() % 6); n >= 0; --n) {
            if (dice() % 2 == 0) {
                // Up to three "@", with now and then an "a" among them.
                std::string text(dice() % 3, '@');
                if (dice() % 3 == 0) {
                    text.push_back('a');
                }
                text.append(dice() % 3, '@');
                pieces.push_back({text});
                raw += text;
            } else {
                const LineEnd kind = kinds[dice() % 4];
                crLfOnly = crLfOnly && kind == LineEnd::CrLf;
                pieces.push_back({"", kind});
                KeptLineEndList::append(coded, end, {raw.size(), kind});
                raw += "@@";
            }
        }
        table.add(record, raw, KeptLineEndList(coded));
        if (crLfOnly && raw.find('@') != std::string::npos && !table.of(record).empty()) {
            ++crLfOnlyRecordsKept;
        }
        texts.push_back(raw);
        expected.push_back(plainEntry(pieces));
    }
    test::TempDir dir;
    OutFile file;
    file.create(dir.file("new"));
    std::vector<std::string> inOrder;
    for (std::uint64_t record = 0; record < texts.size(); ++record) {
        writeNewLogEntry(file, texts[record], table.of(record));
        inOrder.emplace_back(table.of(record).coded());
    }
    file.close();
    // Asked for in any order, the records give the same.
    std::vector<std::uint64_t> shuffled(texts.size());
    for (std::uint64_t record = 0; record < shuffled.size(); ++record) {
        shuffled[record] = record;
    }
    std::shuffle(shuffled.begin(), shuffled.end(), dice);
    for (const std::uint64_t record : shuffled) {
        ASSERT_EQ(table.of(record).coded(), inOrder[record]) << "record " << record;
    }
    const std::string written = test::readFile(dir.file("new"));
    std::size_t at = 0;
    for (std::size_t record = 0; record < texts.size(); ++record) {
        ASSERT_EQ(written.substr(at, expected[record].size()), expected[record])
            << "record " << record << ": " << texts[record];
        at += expected[record].size();
    }
    EXPECT_EQ(at, written.size());
    EXPECT_TRUE(table.of(texts.size()).empty());
    // Some CR LF line ends had to be kept (an odd run of "@" before them),
    // but far from all.
    EXPECT_GT(crLfOnlyRecordsKept, 0u);
}

TEST(KeptLineEnds, KeepsNothingThatCrLfWouldGiveAnyway) {
    // CR LF line ends with even runs of "@" (or none) before them.
    const std::vector<std::pair<std::string, std::vector<std::uint64_t>>> records = {
        {"<N:6>ab@@cd", {7}},
        {"<N:6>@@@@ab", {5, 7}},
        {"<N:6>a@@@@@@b", {8}},
        {"<N:6>@@@@@@@", {5, 9}},  // "@" then a line end twice, the second after "@@"
    };
    KeptLineEnds table;
    for (std::uint64_t r = 0; r < records.size(); ++r) {
        std::string coded;
        std::uint64_t end = 0;
        for (const std::uint64_t at : records[r].second) {
            KeptLineEndList::append(coded, end, {at, LineEnd::CrLf});
        }
        table.add(r, records[r].first, KeptLineEndList(coded));
    }
    EXPECT_TRUE(table.empty());
}

}  // namespace
}  // namespace kmv
