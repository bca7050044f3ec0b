#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adif/fields.h"
#include "adif/record_assembler.h"

namespace kmv {
namespace {

struct Input {
    std::string text;
    int endBytes;
};

std::vector<std::string> assemble(const std::vector<Input>& lines, std::string* pending = nullptr) {
    RecordAssembler assembler;
    std::vector<std::string> records;
    for (const auto& line : lines) {
        assembler.addLine(line.text, line.endBytes,
                          [&](std::string_view raw) { records.emplace_back(raw); });
    }
    if (pending != nullptr) {
        *pending = assembler.pending();
    }
    return records;
}

TEST(RecordAssembly, JoinsLinesAndSplitsAtEachEndTag) {
    struct Case {
        const char* what;
        std::vector<Input> lines;
        std::vector<std::string> records;
    };
    const std::vector<Case> cases = {
        {"two lines, one record",
         {{"<call:4>abcd", 2}, {"<band:3>20m <eor> extra", 2}},
         {"<call:4>abcd<band:3>20m <eor> extra"}},
        {"two records on one line",
         {{"<CALL:1>A <EOR> <CALL:1>B <eor>", 2}},
         {"<CALL:1>A <EOR> ", "<CALL:1>B <eor>"}},
        {"a record begun after an end tag completes on a later line",
         {{"<CALL:1>A <EOR> x <CALL:1>B", 2}, {"<EOR>", 2}},
         {"<CALL:1>A <EOR> x ", "<CALL:1>B<EOR>"}},
        {"blank and comment lines belong to the next record",
         {{"<CALL:1>A<EOR>", 2}, {"", 2}, {"# note", 2}, {"<CALL:1>B<EOR>", 2}},
         {"<CALL:1>A<EOR>", "# note<CALL:1>B<EOR>"}},
        {"an end tag broken over two lines does not end the record",
         {{"<CALL:1>A <EO", 2}, {"R> <MODE:2>CW", 2}, {"<EOR>", 2}},
         {"<CALL:1>A <EOR> <MODE:2>CW<EOR>"}},
        {"a lone end tag is a record of its own",
         {{"<CALL:1>A<EOR>", 2}, {"<EOR>", 2}},
         {"<CALL:1>A<EOR>", "<EOR>"}},
        {"an end tag inside an open value still ends the record",
         {{"<NOTES:20>a <EOR> inside", 2}},
         {"<NOTES:20>a <EOR> inside"}},
        {"@@ in the log stays as it is", {{"<NOTES:4>a@@b<EOR>", 2}}, {"<NOTES:4>a@@b<EOR>"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(assemble(c.lines), c.records) << c.what;
    }
}

TEST(RecordAssembly, LineEndsInsideValuesAreKeptAsAtSigns) {
    struct Case {
        const char* what;
        std::vector<Input> lines;
        std::string record;
    };
    const std::vector<Case> cases = {
        {"CR LF counts two bytes of the value",
         {{"<ADDRESS:9>Main St", 2}, {"X <CALL:1>A <EOR>", 2}},
         "<ADDRESS:9>Main St@@X <CALL:1>A <EOR>"},
        {"LF counts one byte",
         {{"<NOTES:5>ab", 1}, {"cd<CALL:1>A<EOR>", 1}},
         "<NOTES:5>ab@@cd<CALL:1>A<EOR>"},
        {"several line ends in one value",
         {{"<NOTES:8>a", 2}, {"b", 2}, {"c<EOR>", 2}},
         "<NOTES:8>a@@b@@c<EOR>"},
        {"a line end worth more than the value owes just closes it",
         {{"<NOTES:3>ab", 2}, {"<CALL:1>A<EOR>", 2}},
         "<NOTES:3>ab@@<CALL:1>A<EOR>"},
        {"a line end after a closed value is dropped",
         {{"<NOTES:2>ab", 2}, {"<CALL:1>A<EOR>", 2}},
         "<NOTES:2>ab<CALL:1>A<EOR>"},
        {"a tag split over two lines is one tag",
         {{"<NO", 2}, {"TES:3>ab", 2}, {"c<EOR>", 2}},
         "<NOTES:3>ab@@c<EOR>"},
        {"type indicators and leading zeros",
         {{"<NOTES:004:M>ab", 2}, {"c<EOR>", 2}},
         "<NOTES:004:M>ab@@c<EOR>"},
        {"not a tag: no digits", {{"<NOTES:x>ab", 2}, {"c<EOR>", 2}}, "<NOTES:x>abc<EOR>"},
        {"not a tag: a '<' inside the name starts over",
         {{"<a<NOTES:3>b", 2}, {"c<EOR>", 2}},
         "<a<NOTES:3>b@@c<EOR>"},
        {"a zero length opens nothing",
         {{"<NOTES:0>", 2}, {"<CALL:1>A<EOR>", 2}},
         "<NOTES:0><CALL:1>A<EOR>"},
        {"a value's '<' belongs to the value",
         {{"<NOTES:3><x", 2}, {"<CALL:1>A<EOR>", 2}},
         "<NOTES:3><x@@<CALL:1>A<EOR>"},
        {"a huge length never overflows",
         {{"<NOTES:99999999999999999999999>a", 2}, {"b<EOR>", 2}},
         "<NOTES:99999999999999999999999>a@@b<EOR>"},
    };
    for (const auto& c : cases) {
        const auto records = assemble(c.lines);
        ASSERT_EQ(records.size(), 1u) << c.what;
        EXPECT_EQ(records[0], c.record) << c.what;
    }
}

TEST(RecordAssembly, TheLineEndOfACompletingLineBelongsToNoRecord) {
    // The record begun after the end tag has an open value when the line
    // ends, but that line end is dropped; the value goes on on the next line.
    const auto records = assemble({{"<CALL:1>A<EOR><NOTES:4>ab", 2}, {"cd<CALL:1>B<EOR>", 2}});
    EXPECT_EQ(records, (std::vector<std::string>{"<CALL:1>A<EOR>", "<NOTES:4>abcd<CALL:1>B<EOR>"}));
}

// The end tags are found sixteen bytes at a time: check every offset against
// a plain search, with near misses around them.
TEST(EndTags, FoundAtEveryOffsetInAnyLetterCase) {
    const char* pieces[] = {"<eor>", "<EoR>", "<EOR",  "<EO>",  "<ABC>",  "<",
                            ">",     "x",     "<EOH>", "<eoh>", "<<EOR>", "<E<R>"};
    std::uint32_t seed = 99;
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const int parts = 1 + round % 12;
        for (int i = 0; i < parts; ++i) {
            seed = seed * 1103515245u + 12345u;
            text += pieces[(seed >> 16) % 12];
            text.append((seed >> 8) % 7, 'a');
        }
        ASSERT_EQ(findEndOfRecord(text), findNoCase(text, "<EOR>")) << text;
        ASSERT_EQ(findEndOfHeader(text), findNoCase(text, "<EOH>")) << text;
    }
}

TEST(RecordAssembly, AnUnfinishedLastRecordIsNotCompleted) {
    std::string pending;
    const auto records = assemble({{"<CALL:1>A<EOR>", 2}, {"<CALL:1>B", 2}}, &pending);
    EXPECT_EQ(records, (std::vector<std::string>{"<CALL:1>A<EOR>"}));
    EXPECT_EQ(pending, "<CALL:1>B");
}

}  // namespace
}  // namespace kmv
