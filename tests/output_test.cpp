/*
 * Pins down, byte for byte, what the output functions make of a log: the paths of the files placed
 * beside it and the text written into them. The path tests compare returned strings and write
 * nothing. The line tests pass a lambda to written(), which hands it an open OutFile in a
 * temporary folder and returns the finished contents for comparison. Entries of the new log turn
 * each @@ of a record into a line end, while pair lines leave it as it stands.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "output/output_files.h"
#include "platform/files.h"
#include "support/test_util.h"

namespace kmv {
namespace {

TEST(OutputNames, ReplaceTheExtensionOfTheFileName) {
    struct Case {
        PathRules rules;
        const char* source;
        const char* newLog;
        const char* folder;
    };
    constexpr PathRules kPosix = PathRules::Posix;
    constexpr PathRules kWindows = PathRules::Windows;
    // The folder is cut off first and the last dot is looked for only in what remains, so the dot
    // in "/logs.2004/contest" is no extension. A name that is all extension, such as ".adi",
    // leaves an empty stem and gives "_new.adi". The path "a:b/c.d\\e" appears under both rules:
    // Posix sees the file name "c.d\\e" and cuts it to "c", while Windows ends the folder at the
    // backslash and keeps "e" whole.
    const Case cases[] = {
        {kPosix, "/logs/contest.adi", "/logs/contest_new.adi", "/logs/"},
        {kPosix, "/logs/contest.ADI", "/logs/contest_new.adi", "/logs/"},
        {kPosix, "/logs/my.log.adi", "/logs/my.log_new.adi", "/logs/"},
        {kPosix, "/logs.2004/contest", "/logs.2004/contest_new.adi", "/logs.2004/"},
        {kPosix, "/logs/contest", "/logs/contest_new.adi", "/logs/"},
        {kPosix, "/logs/contest.", "/logs/contest_new.adi", "/logs/"},
        {kPosix, "/logs/.adi", "/logs/_new.adi", "/logs/"},
        {kPosix, "contest.adi", "contest_new.adi", ""},
        {kPosix, "C:\\logs\\contest.adi", "C:\\logs\\contest_new.adi", ""},
        {kPosix, "a:b/c.d\\e", "a:b/c_new.adi", "a:b/"},
        // Windows: "\\", "/" and a drive's ":" all end the folder.
        {kWindows, "C:\\Logs\\contest.adi", "C:\\Logs\\contest_new.adi", "C:\\Logs\\"},
        {kWindows, "C:/logs.2004/contest", "C:/logs.2004/contest_new.adi", "C:/logs.2004/"},
        {kWindows, "C:\\logs.2004\\contest", "C:\\logs.2004\\contest_new.adi", "C:\\logs.2004\\"},
        {kWindows, "C:contest.adi", "C:contest_new.adi", "C:"},
        {kWindows, "C:.adi", "C:_new.adi", "C:"},
        {kWindows, "D:\\a/b.c\\log", "D:\\a/b.c\\log_new.adi", "D:\\a/b.c\\"},
        {kWindows, "\\\\server\\share\\my.log.adi", "\\\\server\\share\\my.log_new.adi",
         "\\\\server\\share\\"},
        {kWindows, "a:b/c.d\\e", "a:b/c.d\\e_new.adi", "a:b/c.d\\"},
        {kWindows, "contest.adi", "contest_new.adi", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(outputName(c.source, suffix::kNewLog, c.rules), c.newLog) << c.source;
        EXPECT_EQ(folderOf(c.source, c.rules), c.folder) << c.source;
        // These two paths depend on the folder alone, so every log in one folder gets the same
        // pair of names.
        EXPECT_EQ(recordFilePath(c.source, c.rules), std::string(c.folder) + "temp.zvk");
        EXPECT_EQ(repeatFilePath(c.source, c.rules), std::string(c.folder) + "temp1.zvk");
    }
    EXPECT_EQ(outputName("/l/x.adi", suffix::kPairs, kPosix), "/l/x_dupe.adi");
    EXPECT_EQ(outputName("/l/x.adi", suffix::kTimeSynced, kPosix),
              "/l/x_dupe_with_change_time.adi");
#ifdef _WIN32
    // Without a rules argument the build's platform decides; on other systems a backslash is an
    // ordinary character, which leaves no folder here.
    EXPECT_EQ(folderOf("C:/logs/contest.adi"), "C:/logs/");
#else
    EXPECT_EQ(folderOf("C:\\logs\\contest.adi"), "");
#endif
}

// What a writer puts in a file, read back.
template <class F>
std::string written(F&& write) {
    // Declared before the file so that it is destroyed after it.
    test::TempDir dir;
    OutFile file;
    file.create(dir.file("out"));
    write(file);
    file.close();
    return test::readFile(dir.file("out"));
}

TEST(OutputLines, NewLogEntryTurnsAtSignPairsIntoLineEnds) {
    struct Case {
        const char* record;
        const char* entry;
    };
    // Pairs are taken from the left without overlap: in "a@@@b" the first two signs become CR LF
    // and the third stays as text. The closing CR LF is added even when the record already ends in
    // a pair.
    const Case cases[] = {
        {"<CALL:1>A<EOR>", "<CALL:1>A<EOR>\r\n"},
        {"a@@b", "a\r\nb\r\n"},
        {"a@@@b", "a\r\n@b\r\n"},
        {"a@@@@b", "a\r\n\r\nb\r\n"},
        {"@@", "\r\n\r\n"},
        {"a@b", "a@b\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(written([&](OutFile& f) { writeNewLogEntry(f, c.record); }), c.entry);
    }
}

TEST(OutputLines, NewLogEntryGivesKeptLineEndsBackAsTheyWere) {
    struct Case {
        const char* what;
        std::string record;
        std::vector<KeptLineEnd> kept;
        std::string entry;
    };
    const LineEnd lf = LineEnd::Lf;
    const LineEnd cr = LineEnd::Cr;
    // The number in a kept line end is the zero-based offset of its @@ in the record. It also
    // settles how an odd run splits: in "x@@@y" offset 2 leaves the sign at 1 as text, and offset
    // 1 leaves the one at 3.
    const std::vector<Case> cases = {
        {"LF", "a@@b", {{1, lf}}, "a\nb\r\n"},
        {"CR", "a@@b", {{1, cr}}, "a\rb\r\n"},
        {"the log's own @@ beside a kept one", "a@@@@b", {{3, lf}}, "a\r\n\nb\r\n"},
        {"an @ before the line end stays before it", "x@@@y", {{2, lf}}, "x@\ny\r\n"},
        {"an @ after the line end stays after it", "x@@@y", {{1, lf}}, "x\n@y\r\n"},
        {"CR LF after an odd run of @", "a@@@b", {{2, LineEnd::CrLf}}, "a@\r\nb\r\n"},
        {"two in a row", "@@@@", {{0, lf}, {2, cr}}, "\n\r\r\n"},
        {"no @@ where one was kept: left to the text", "a@b@", {{1, lf}, {3, lf}}, "a@b@\r\n"},
    };
    for (const auto& c : cases) {
        // Both start afresh for each case, and `end` is handed from one append to the next; the
        // cases list their offsets in ascending order.
        std::string coded;
        std::uint64_t end = 0;
        for (const KeptLineEnd& k : c.kept) {
            KeptLineEndList::append(coded, end, k);
        }
        EXPECT_EQ(
            written([&](OutFile& f) { writeNewLogEntry(f, c.record, KeptLineEndList(coded)); }),
            c.entry)
            << c.what;
    }
}

// The mark goes in before the tag that ends the record, in any letter case,
// and nowhere else; the rest of the entry is the unmarked one.
TEST(OutputLines, MarkedEntryHoldsTheMarkBeforeItsEndOfRecord) {
    struct Case {
        const char* what;
        std::string record;
        std::vector<KeptLineEnd> kept;
        std::string entry;
    };
    const std::string mark(kDupeMarkField);
    // The declared length decides what is a value: NOTES:5 covers the first <EOR>, so the tag is
    // the one after it. Kept offsets count in the unmarked record, where the @@ at 10 follows the
    // nine characters of <NOTES:4> and the "a".
    const std::vector<Case> cases = {
        {"plain", "<CALL:1>A<EOR>", {}, "<CALL:1>A" + mark + "<EOR>\r\n"},
        {"lower case, text after the tag",
         "<call:1>a<eor> x",
         {},
         "<call:1>a" + mark + "<eor> x\r\n"},
        {"an <EOR> inside a value is not the tag",
         "<NOTES:5><EOR><eOr>",
         {},
         "<NOTES:5><EOR>" + mark + "<eOr>\r\n"},
        {"kept and own line ends",
         "<NOTES:4>a@@b@@<EOR>",
         {{10, LineEnd::Lf}},
         "<NOTES:4>a\nb\r\n" + mark + "<EOR>\r\n"},
        {"no tag: at the end", "<CALL:1>A", {}, "<CALL:1>A" + mark + "\r\n"},
    };
    for (const auto& c : cases) {
        std::string coded;
        std::uint64_t end = 0;
        for (const KeptLineEnd& k : c.kept) {
            KeptLineEndList::append(coded, end, k);
        }
        EXPECT_EQ(written([&](OutFile& f) {
                      writeMarkedNewLogEntry(f, c.record, KeptLineEndList(coded));
                  }),
                  c.entry)
            << c.what;
    }
}

TEST(OutputLines, PairAndTimeSyncedLines) {
    EXPECT_EQ(written([](OutFile& f) { writePair(f, "R@@1", "D@@2"); }),
              "QSO1 R@@1\r\nDUPE D@@2\r\n");
    struct Case {
        const char* timeOn;
        const char* duplicate;
        const char* line;
    };
    // The reference's time goes in front as six digits, filled with zeros on the right or cut:
    // "12345" gives 123450 and "1234567" gives 123456. From the duplicate only the characters
    // "<TIME_ON" are taken out, in either letter case, so its old length and value stay in the
    // line.
    const Case cases[] = {
        {"0930", "<CALL:1>A<TIME_ON:4>0931<BAND:3>20M<EOR>",
         "<TIME_ON:6>093000 <CALL:1>A:4>0931<BAND:3>20M<EOR>\r\n"},
        {"12345", "<time_on:6>123500", "<TIME_ON:6>123450 :6>123500\r\n"},
        {"1234567", "x", "<TIME_ON:6>123456 x\r\n"},
        {"", "<TIME_ON:0>", "<TIME_ON:6>000000 :0>\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(written([&](OutFile& f) { writeTimeSynced(f, c.timeOn, c.duplicate); }), c.line);
    }
}

TEST(OutputLines, HeadersEndInTheirEndTagAndCrLf) {
    // The whole file is compared, so one byte more or less than the expected header fails.
    EXPECT_EQ(written([](OutFile& f) { writeNewLogHeader(f); }), test::kNewLogHeader);
    EXPECT_EQ(written([](OutFile& f) { writePairHeader(f); }), test::kPairHeader);
    EXPECT_EQ(written([](OutFile& f) { writeTimeSyncedHeader(f); }), test::kTimeSyncedHeader);
}

}  // namespace
}  // namespace kmv
