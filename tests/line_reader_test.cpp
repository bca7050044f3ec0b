#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "adif/line_reader.h"
#include "platform/files.h"
#include "support/failure_check.h"
#include "support/test_util.h"

namespace kmv {
namespace {

// A line's text and its line end's bytes.
struct ReadLine {
    std::string text;
    std::string end;
    bool operator==(const ReadLine&) const = default;
};

std::ostream& operator<<(std::ostream& os, const ReadLine& l) {
    std::string end;
    for (const char c : l.end) {
        end += c == '\r' ? "CR" : "LF";
    }
    return os << "{'" << l.text << "', " << end << "}";
}

// Every line of `bytes` as the reader gives it, until its end-of-file test.
std::vector<ReadLine> linesOf(const std::string& bytes, std::size_t blockBytes = kIoBlockBytes) {
    test::TempDir dir;
    test::writeFile(dir.file("f"), bytes);
    LineReader reader(dir.file("f"), blockBytes);
    std::vector<ReadLine> out;
    do {
        const Line line = reader.read();
        EXPECT_EQ(line.endBytes(), static_cast<int>(textOf(line.end).size()));
        out.push_back({std::string(line.text), std::string(textOf(line.end))});
    } while (!reader.atEnd());
    return out;
}

TEST(LineReader, EveryKindOfLineEnd) {
    struct Case {
        std::string bytes;
        std::vector<ReadLine> lines;
    };
    const std::vector<Case> cases = {
        {"a\r\nb\r\n", {{"a", "\r\n"}, {"b", "\r\n"}}},
        {"a\rb\r", {{"a", "\r"}, {"b", "\r"}}},
        {"a\nb\n", {{"a", "\n"}, {"b", "\n"}}},
        {"a\n\rb", {{"a", "\n"}, {"", "\r"}, {"b", ""}}},
        {"a\r\r\nb", {{"a", "\r"}, {"", "\r\n"}, {"b", ""}}},
        {"a\r\nb", {{"a", "\r\n"}, {"b", ""}}},
        {"", {{"", ""}}},
        {"\r\n", {{"", "\r\n"}}},
        {"a\r\n ", {{"a", "\r\n"}, {" ", ""}}},
        // Character 26 ends the file; nothing after it is read.
        {"a\r\nb\x1a\r\nc\r\n", {{"a", "\r\n"}, {"b", ""}}},
        {"a\r\n\x1a", {{"a", "\r\n"}}},
        {std::string("a\0b\r\n", 5), {{std::string("a\0b", 3), "\r\n"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(linesOf(c.bytes), c.lines) << "bytes: " << c.bytes;
    }
}

TEST(LineReader, LinesAcrossReadBlocks) {
    const std::size_t block = kIoBlockBytes;
    // A CR LF split by the block boundary, then a line longer than a block.
    std::string first(block - 1, 'x');
    std::string longLine(block * 2 + 17, 'y');
    const auto lines = linesOf(first + "\r\n" + longLine + "\rz");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], (ReadLine{first, "\r\n"}));
    EXPECT_EQ(lines[1], (ReadLine{longLine, "\r"}));
    EXPECT_EQ(lines[2], (ReadLine{"z", ""}));
}

// The lines as the rules give them, byte by byte.
std::vector<ReadLine> plainLinesOf(const std::string& bytes) {
    const std::size_t n = std::min(bytes.find('\x1a'), bytes.size());
    std::vector<ReadLine> out;
    std::size_t pos = 0;
    do {
        std::size_t brk = pos;
        while (brk < n && bytes[brk] != '\r' && bytes[brk] != '\n') {
            ++brk;
        }
        std::size_t endBytes = 0;
        if (brk < n) {
            endBytes = bytes[brk] == '\r' && brk + 1 < n && bytes[brk + 1] == '\n' ? 2 : 1;
        }
        out.push_back({bytes.substr(pos, brk - pos), bytes.substr(brk, endBytes)});
        pos = brk + endBytes;
    } while (pos < n);
    return out;
}

TEST(LineReader, AgreesWithAPlainSplitAtEveryOffset) {
    // Line ends and character 26 at every place of the sixteen-byte scans,
    // and across a block boundary.
    std::uint32_t seed = 777;
    for (int round = 0; round < 400; ++round) {
        const std::size_t size = round < 300 ? static_cast<std::size_t>(round % 60)
                                             : kIoBlockBytes - 40 + static_cast<std::size_t>(round);
        std::string bytes(size, 'x');
        // Large files get their line ends and 26 near the block boundary only.
        const std::size_t from = size > 100 ? kIoBlockBytes - 60 : 0;
        for (std::size_t i = from; i < size; ++i) {
            seed = seed * 1103515245u + 12345u;
            const char pick[] = {'\r', '\n', 'x', 'x', 'x', '\x1a'};
            const std::uint32_t r = (seed >> 16) % 64;
            bytes[i] = r < 6 ? pick[r] : 'x';
        }
        ASSERT_EQ(linesOf(bytes), plainLinesOf(bytes)) << "round " << round;
        // Small files again in tiny blocks: every line end spans a block
        // boundary somewhere.
        for (const std::size_t block : {1, 2, 3, 7}) {
            if (size <= 100) {
                ASSERT_EQ(linesOf(bytes, block), plainLinesOf(bytes))
                    << "round " << round << ", blocks of " << block;
            }
        }
    }
}

TEST(LineReader, ReadingPastTheEndGivesEmptyLines) {
    test::TempDir dir;
    test::writeFile(dir.file("f"), "a\r\n");
    LineReader reader(dir.file("f"));
    EXPECT_EQ(reader.read().text, "a");
    EXPECT_TRUE(reader.atEnd());
    EXPECT_EQ(reader.read().text, "");
    EXPECT_TRUE(reader.atEnd());
}

TEST(SizedLineReader, ReadsAndSkipsLinesOfKnownLengthAcrossBlocks) {
    // Lengths that put the CR LF, and the split between CR and LF, at every
    // place near the block boundaries, a line longer than a block, and empty
    // lines.
    std::uint32_t seed = 99;
    std::vector<std::string> lines;
    std::string bytes;
    while (bytes.size() < 3 * kIoBlockBytes + kIoBlockBytes / 2) {
        seed = seed * 1103515245u + 12345u;
        std::size_t length = (seed >> 16) % 700;
        if (lines.size() == 40) {
            length = kIoBlockBytes + 3;
        } else if (lines.size() % 17 == 0) {
            length = 0;
        }
        std::string line(length, static_cast<char>('a' + lines.size() % 26));
        bytes += line + "\r\n";
        lines.push_back(std::move(line));
    }
    test::TempDir dir;
    test::writeFile(dir.file("f"), bytes);
    for (const int skipEvery : {0, 2, 3}) {
        SizedLineReader reader;
        reader.open(dir.file("f"));
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (skipEvery != 0 && i % static_cast<std::size_t>(skipEvery) == 0) {
                ASSERT_TRUE(reader.skip(lines[i].size())) << "line " << i;
                continue;
            }
            const auto text = reader.read(lines[i].size());
            ASSERT_TRUE(text.has_value()) << "line " << i;
            ASSERT_EQ(*text, lines[i]) << "line " << i;
        }
        EXPECT_TRUE(reader.atEnd());
    }
}

TEST(SizedLineReader, TellsAFileThatDoesNotHoldWhatWasWritten) {
    struct Case {
        std::string bytes;
        std::vector<std::size_t> lengths;  // all read but the last, which fails
    };
    const std::vector<Case> cases = {
        {"abc\r\n", {4}},          // longer than the file
        {"abc\r\n", {2}},          // no line end after it
        {"abc\n", {3}},            // LF alone
        {"abc\r", {3}},            // CR alone at the end
        {"abc", {3}},              // no line end at all
        {"ab\r\ncd\r\n", {2, 3}},  // the second too long
        {"", {0}},                 // nothing at all
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        for (const bool skip : {false, true}) {
            test::writeFile(dir.file("f"), c.bytes);
            SizedLineReader reader;
            reader.open(dir.file("f"));
            for (std::size_t i = 0; i + 1 < c.lengths.size(); ++i) {
                ASSERT_TRUE(reader.read(c.lengths[i])) << c.bytes;
            }
            const std::size_t last = c.lengths.back();
            EXPECT_FALSE(skip ? reader.skip(last) : reader.read(last).has_value()) << c.bytes;
        }
    }
    // Bytes left after the last line written.
    test::writeFile(dir.file("f"), "ab\r\n\r\n");
    SizedLineReader reader;
    reader.open(dir.file("f"));
    EXPECT_EQ(reader.read(2), "ab");
    EXPECT_FALSE(reader.atEnd());
}

TEST(LineCount, CountsLinesByEveryLineEnd) {
    struct Case {
        std::string bytes;
        std::int64_t lines;
    };
    const std::vector<Case> cases = {
        {"", 0},
        {"a", 1},
        {"a\r\n", 1},
        {"a\r\nb", 2},
        {"a\rb\nc", 3},
        {"a\n\rb", 3},
        {"\r\n\r\n", 2},
        {std::string("\0a\r\n", 4), 0},
        {std::string("a\r\nb\0c\r\n", 7), 2},
        {"a\x1a\r\nb", 2},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        test::writeFile(dir.file("f"), c.bytes);
        EXPECT_EQ(countLines(dir.file("f")), c.lines) << c.bytes;
    }
}

// Line ends at every offset of the sixteen-byte scans, against a plain count.
TEST(LineCount, AgreesWithABytewiseCountAtEveryOffset) {
    test::TempDir dir;
    std::uint32_t seed = 12345;
    // Short files for the sixteen-byte steps; then files whose blocks end at
    // and around a CR LF, long enough for the counters' periodic sums.
    for (int round = 0; round < 220; ++round) {
        std::string bytes;
        const std::size_t size = round < 200
                                     ? 1 + static_cast<std::size_t>(round % 70)
                                     : kIoBlockBytes - 210 + static_cast<std::size_t>(round);
        for (std::size_t i = 0; i < size; ++i) {
            seed = seed * 1103515245u + 12345u;
            const char pick[] = {'\r', '\n', 'x', 'y'};
            bytes += pick[(seed >> 16) % 4];
        }
        std::int64_t expected = 0;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (bytes[i] == '\r' || (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r'))) {
                ++expected;
            }
        }
        if (bytes.back() != '\r' && bytes.back() != '\n') {
            ++expected;
        }
        test::writeFile(dir.file("f"), bytes);
        ASSERT_EQ(countLines(dir.file("f")), expected) << "round " << round;
        for (const std::size_t block : {1, 2, 3}) {
            if (size <= 100) {
                ASSERT_EQ(countLines(dir.file("f"), {}, block), expected)
                    << "round " << round << ", blocks of " << block;
            }
        }
        // The reader finds the same lines.
        ASSERT_EQ(static_cast<std::int64_t>(linesOf(bytes).size()), expected) << "round " << round;
    }
}

TEST(LineCount, MissingFileFailsWithItsName) {
    test::TempDir dir;
    EXPECT_FAILURE_MSG(countLines(dir.file("none.adi")), "Cannot open \"" + dir.file("none.adi") +
                                                             "\": " + test::missingFileReason());
}

}  // namespace
}  // namespace kmv
