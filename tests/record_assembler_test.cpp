/*
 * Feeds log lines, each with the kind of line end that closed it, to a RecordAssembler and checks
 * the finished records, the text left pending and the places of the line ends kept inside values.
 * The table tests go through one helper, assemble, which builds a fresh assembler for each call,
 * so the cases share no state. Expected records show a kept line end as @@ whatever its kind was.
 * A separate test compares the two end tag searches with findNoCase on texts built from a fixed
 * number sequence.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "adif/fields.h"
#include "adif/record_assembler.h"

namespace kmv {

// For failure reports.
void PrintTo(const KeptLineEnd& kept, std::ostream* os) {
    *os << "{" << kept.at << ", "
        << (kept.end == LineEnd::CrLf ? "CR LF"
            : kept.end == LineEnd::Cr ? "CR"
                                      : "LF")
        << "}";
}

namespace {

constexpr LineEnd kCrLf = LineEnd::CrLf;
constexpr LineEnd kCr = LineEnd::Cr;
constexpr LineEnd kLf = LineEnd::Lf;

// One log line: its text without the line end, and the kind of line end that followed it.
struct Input {
    std::string text;
    LineEnd end;
};

// Runs the lines through one new assembler and returns the finished records in order. The two
// optional outputs are filled just when the caller passes a pointer: pending gets the text still
// unfinished after the last line, kept gets one list per finished record.
std::vector<std::string> assemble(const std::vector<Input>& lines, std::string* pending = nullptr,
                                  std::vector<std::vector<KeptLineEnd>>* kept = nullptr) {
    RecordAssembler assembler;
    std::vector<std::string> records;
    for (const auto& line : lines) {
        // The callback may run more than once for a single line, as with two end tags on it, or
        // not at all. The raw view is copied into a string here, so the results do not depend on
        // how long the assembler keeps its buffer.
        assembler.addLine(line.text, line.end, [&](std::string_view raw, KeptLineEndList ends) {
            records.emplace_back(raw);
            if (kept != nullptr) {
                // The list is added before the loop, so a record without kept line ends still gets
                // an empty one and kept stays in step with records.
                kept->emplace_back();
                ends.forEach([&](KeptLineEnd k) { kept->back().push_back(k); });
            }
        });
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
    // Line ends between the lines disappear in these expectations because no value is open where
    // they stand. Text after an end tag stays with the finished record up to the next '<', hence
    // "<CALL:1>A <EOR> x " with its trailing space.
    const std::vector<Case> cases = {
        {"two lines, one record",
         {{"<call:4>abcd", kCrLf}, {"<band:3>20m <eor> extra", kCrLf}},
         {"<call:4>abcd<band:3>20m <eor> extra"}},
        {"two records on one line",
         {{"<CALL:1>A <EOR> <CALL:1>B <eor>", kCrLf}},
         {"<CALL:1>A <EOR> ", "<CALL:1>B <eor>"}},
        {"a record begun after an end tag completes on a later line",
         {{"<CALL:1>A <EOR> x <CALL:1>B", kCrLf}, {"<EOR>", kCrLf}},
         {"<CALL:1>A <EOR> x ", "<CALL:1>B<EOR>"}},
        {"blank and comment lines belong to the next record",
         {{"<CALL:1>A<EOR>", kCrLf}, {"", kCrLf}, {"# note", kCrLf}, {"<CALL:1>B<EOR>", kCrLf}},
         {"<CALL:1>A<EOR>", "# note<CALL:1>B<EOR>"}},
        {"an end tag broken over two lines does not end the record",
         {{"<CALL:1>A <EO", kCrLf}, {"R> <MODE:2>CW", kCrLf}, {"<EOR>", kCrLf}},
         {"<CALL:1>A <EOR> <MODE:2>CW<EOR>"}},
        {"a lone end tag is a record of its own",
         {{"<CALL:1>A<EOR>", kCrLf}, {"<EOR>", kCrLf}},
         {"<CALL:1>A<EOR>", "<EOR>"}},
        {"an end tag inside an open value still ends the record",
         {{"<NOTES:20>a <EOR> inside", kCrLf}},
         {"<NOTES:20>a <EOR> inside"}},
        {"@@ in the log stays as it is", {{"<NOTES:4>a@@b<EOR>", kCrLf}}, {"<NOTES:4>a@@b<EOR>"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(assemble(c.lines), c.records) << c.what;
    }
}

// A value's declared length covers its line ends as they stood in the log, two bytes for CR LF and
// one for LF, while the record shows @@ for both. "<ADDRESS:9>Main St" has 7 bytes of value, so
// the CR LF brings it to exactly 9 and the X after it is outside the value.
TEST(RecordAssembly, LineEndsInsideValuesAreKeptAsAtSigns) {
    struct Case {
        const char* what;
        std::vector<Input> lines;
        std::string record;
    };
    // With "<NOTES:3>ab" one byte is owed and CR LF is worth two: the line end is still kept, and
    // the next tag is read as a tag. With "<NOTES:2>ab" nothing is owed, so the line end is
    // dropped. The huge length has 23 digits, more than 64 bits can hold.
    const std::vector<Case> cases = {
        {"CR LF counts two bytes of the value",
         {{"<ADDRESS:9>Main St", kCrLf}, {"X <CALL:1>A <EOR>", kCrLf}},
         "<ADDRESS:9>Main St@@X <CALL:1>A <EOR>"},
        {"LF counts one byte",
         {{"<NOTES:5>ab", kLf}, {"cd<CALL:1>A<EOR>", kLf}},
         "<NOTES:5>ab@@cd<CALL:1>A<EOR>"},
        {"several line ends in one value",
         {{"<NOTES:8>a", kCrLf}, {"b", kCrLf}, {"c<EOR>", kCrLf}},
         "<NOTES:8>a@@b@@c<EOR>"},
        {"a line end worth more than the value owes just closes it",
         {{"<NOTES:3>ab", kCrLf}, {"<CALL:1>A<EOR>", kCrLf}},
         "<NOTES:3>ab@@<CALL:1>A<EOR>"},
        {"a line end after a closed value is dropped",
         {{"<NOTES:2>ab", kCrLf}, {"<CALL:1>A<EOR>", kCrLf}},
         "<NOTES:2>ab<CALL:1>A<EOR>"},
        {"a tag split over two lines is one tag",
         {{"<NO", kCrLf}, {"TES:3>ab", kCrLf}, {"c<EOR>", kCrLf}},
         "<NOTES:3>ab@@c<EOR>"},
        {"type indicators and leading zeros",
         {{"<NOTES:004:M>ab", kCrLf}, {"c<EOR>", kCrLf}},
         "<NOTES:004:M>ab@@c<EOR>"},
        {"not a tag: no digits", {{"<NOTES:x>ab", kCrLf}, {"c<EOR>", kCrLf}}, "<NOTES:x>abc<EOR>"},
        {"not a tag: a '<' inside the name starts over",
         {{"<a<NOTES:3>b", kCrLf}, {"c<EOR>", kCrLf}},
         "<a<NOTES:3>b@@c<EOR>"},
        {"a zero length opens nothing",
         {{"<NOTES:0>", kCrLf}, {"<CALL:1>A<EOR>", kCrLf}},
         "<NOTES:0><CALL:1>A<EOR>"},
        {"a value's '<' belongs to the value",
         {{"<NOTES:3><x", kCrLf}, {"<CALL:1>A<EOR>", kCrLf}},
         "<NOTES:3><x@@<CALL:1>A<EOR>"},
        {"a huge length never overflows",
         {{"<NOTES:99999999999999999999999>a", kCrLf}, {"b<EOR>", kCrLf}},
         "<NOTES:99999999999999999999999>a@@b<EOR>"},
    };
    for (const auto& c : cases) {
        const auto records = assemble(c.lines);
        // Asserted rather than expected, because records[0] below would be read from an empty
        // vector if no record came out.
        ASSERT_EQ(records.size(), 1u) << c.what;
        EXPECT_EQ(records[0], c.record) << c.what;
    }
}

TEST(RecordAssembly, KeptLineEndsAreReportedWhereTheirAtSignsStand) {
    struct Case {
        const char* what;
        std::vector<Input> lines;
        std::vector<std::string> records;
        std::vector<std::vector<KeptLineEnd>> kept;
    };
    // Each place counts from the start of its own record, with earlier kept line ends taking two
    // characters. "<NOTES:7>a" is 10 long, so the first @@ stands at 10; then b at 12 puts the
    // next at 13, and c at 15 the last at 16. An inner {} is a record that kept none.
    const std::vector<Case> cases = {
        {"each kind, in text order",
         {{"<NOTES:7>a", kCrLf}, {"b", kLf}, {"c", kCr}, {"d<EOR>", kCrLf}},
         {"<NOTES:7>a@@b@@c@@d<EOR>"},
         {{{10, kCrLf}, {13, kLf}, {16, kCr}}}},
        {"a dropped line end is not reported",
         {{"<NOTES:1>a", kLf}, {"<CALL:1>A<EOR>", kLf}},
         {"<NOTES:1>a<CALL:1>A<EOR>"},
         {{}}},
        // The record begun after an end tag owns the line end of that line
        // when one of its values is open there.
        {"a record begun on the line where another completed",
         {{"<CALL:1>A<EOR><CALL:1>B<ADDRESS:28>12 Oak Street", kLf},
          {"Cape Town 8001<BAND:3>20M<EOR>", kLf}},
         {"<CALL:1>A<EOR>", "<CALL:1>B<ADDRESS:28>12 Oak Street@@Cape Town 8001<BAND:3>20M<EOR>"},
         {{}, {{34, kLf}}}},
        {"the same with CR LF, and two records completed before it",
         {{"<CALL:1>A<EOR> x <CALL:1>C<EOR><NOTES:4>ab", kCrLf}, {"<CALL:1>B<EOR>", kCrLf}},
         {"<CALL:1>A<EOR> x ", "<CALL:1>C<EOR>", "<NOTES:4>ab@@<CALL:1>B<EOR>"},
         {{}, {}, {{11, kCrLf}}}},
        {"no value open after the end tag: the line end is dropped",
         {{"<CALL:1>A<EOR><NOTES:2>ab", kCr}, {"<CALL:1>B<EOR>", kCr}},
         {"<CALL:1>A<EOR>", "<NOTES:2>ab<CALL:1>B<EOR>"},
         {{}, {}}},
        {"nothing after the end tag",
         {{"<NOTES:9>a<EOR>", kLf}, {"<CALL:1>B<EOR>", kLf}},
         {"<NOTES:9>a<EOR>", "<CALL:1>B<EOR>"},
         {{}, {}}},
        {"the tracker starts afresh after the end tag",
         {{"<NOTES:20>x<EOR><CALL:1>B", kLf}, {"<EOR>", kLf}},
         {"<NOTES:20>x<EOR>", "<CALL:1>B<EOR>"},
         {{}, {}}},
    };
    for (const auto& c : cases) {
        // Declared inside the loop because assemble appends to it; lists left from one case would
        // otherwise show up in the next.
        std::vector<std::vector<KeptLineEnd>> kept;
        EXPECT_EQ(assemble(c.lines, nullptr, &kept), c.records) << c.what;
        EXPECT_EQ(kept, c.kept) << c.what;
    }
}

// The end tags are found sixteen bytes at a time: check every offset against
// a plain search, with near misses around them.
TEST(EndTags, FoundAtEveryOffsetInAnyLetterCase) {
    // Besides whole tags in mixed case there are broken ones, and "<<EOR>" whose tag starts at its
    // second '<'. Neighbouring pieces can also form a tag together: "<EOR" directly followed by
    // ">" is one.
    const char* pieces[] = {"<eor>", "<EoR>", "<EOR",  "<EO>",  "<ABC>",  "<",
                            ">",     "x",     "<EOH>", "<eoh>", "<<EOR>", "<E<R>"};
    std::uint32_t seed = 99;
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const int parts = 1 + round % 12;
        for (int i = 0; i < parts; ++i) {
            // Unsigned arithmetic wraps, so the sequence, and with it each text, is the same in
            // every run and a failure can be repeated.
            seed = seed * 1103515245u + 12345u;
            text += pieces[(seed >> 16) % 12];
            // Zero to six filler letters move the pieces to differing offsets. Zero matters too,
            // since it lets two pieces touch.
            text.append((seed >> 8) % 7, 'a');
        }
        ASSERT_EQ(findEndOfRecord(text), findNoCase(text, "<EOR>")) << text;
        ASSERT_EQ(findEndOfHeader(text), findNoCase(text, "<EOH>")) << text;
    }
}

TEST(RecordAssembly, AnUnfinishedLastRecordIsNotCompleted) {
    std::string pending;
    // The line end after the last B is not part of the pending text: CALL:1 is already satisfied
    // by the B, so no value is open there.
    const auto records = assemble({{"<CALL:1>A<EOR>", kCrLf}, {"<CALL:1>B", kCrLf}}, &pending);
    EXPECT_EQ(records, (std::vector<std::string>{"<CALL:1>A<EOR>"}));
    EXPECT_EQ(pending, "<CALL:1>B");
}

}  // namespace
}  // namespace kmv
