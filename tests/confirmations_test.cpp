// Keeping the confirmations of removed copies: which status a kept QSO takes
// from its duplicates, how its text changes, and a search that writes it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adif/confirmations.h"
#include "output/output_files.h"
#include "platform/files.h"
#include "search/quiet_host.h"
#include "search/run.h"
#include "support/test_util.h"

namespace {

using kmv::ConfirmationChange;
using kmv::ConfirmationMerge;
using kmv::RecordEdit;

// The kept text as the new log writes it after the merge with `duplicates`.
std::string merged(const std::string& kept, const std::vector<std::string>& duplicates,
                   std::vector<ConfirmationChange>* changes = nullptr) {
    ConfirmationMerge merge;
    // The calls have a fixed order: begin with the kept text, then each duplicate, then finish,
    // which hands back the edits and the list of changes.
    merge.begin(kept);
    for (std::size_t d = 0; d < duplicates.size(); ++d) {
        // Duplicates are numbered from 1, so "#2" in an expected change row means the second entry
        // of the list.
        merge.take(duplicates[d], d + 1);
    }
    std::vector<RecordEdit> edits;
    std::vector<ConfirmationChange> local;
    // finish needs a list for the changes even when the caller wants only the text, so a local one
    // stands in for a null pointer.
    merge.finish(edits, changes != nullptr ? *changes : local);
    std::string out;
    std::size_t from = 0;
    for (const RecordEdit& edit : edits) {
        // Edits are applied in one pass from left to right, so each must start at or after the end
        // of the one before. If one started earlier, edit.at - from would wrap round as an
        // unsigned value and substr would copy far too much. An edit of length 0 is a pure
        // insertion.
        EXPECT_GE(edit.at, from);
        out += kept.substr(from, edit.at - from) + edit.text;
        from = edit.at + edit.length;
    }
    // With no edits, from is still 0 and the kept text comes back unchanged.
    return out + kept.substr(from);
}

// Whole texts are compared, so a case also fails when an untouched byte moves or an added field
// lands in the wrong place.
TEST(Confirmations, KeptQsoTakesOnlyBetterStatuses) {
    struct Case {
        const char* name;
        std::string kept;
        std::vector<std::string> duplicates;
        std::string expected;
    };
    const std::string tail = "<CALL:4>W1AW <EOR>";
    // In the tie case the kept Q meets R, then Y dated 20240202, then Y dated 20240303: the first
    // Y wins and brings its own date, and the equal Y after it changes nothing. In the case of
    // fields that do not read, the unreadable LOTW date keeps even its readable status at N, and
    // the EQSL length of 2 covers "Y<", which is not a status.
    const Case cases[] = {
        {"absent status gains Y with its date, before the last EOR",
         "<CALL:4>W1AW <eor>",
         {"<LOTW_QSL_RCVD:1>Y<LOTW_QSLRDATE:8>20240301<EOR>"},
         "<CALL:4>W1AW <LOTW_QSL_RCVD:1>Y<LOTW_QSLRDATE:8>20240301<eor>"},
        {"in place, name, type and letter case kept, length corrected",
         "<qsl_rcvd:1:S>N<QslRDate:0> <EOR>",
         {"<QSL_RCVD:1>y<QSLRDATE:8>20240301<EOR>"},
         "<qsl_rcvd:1:S>y<QslRDate:8>20240301 <EOR>"},
        {"the best duplicate wins, the earlier on a tie",
         "<EQSL_QSL_RCVD:1>Q<EOR>",
         {"<EQSL_QSL_RCVD:1>R<EQSL_QSLRDATE:8>20240101<EOR>",
          "<EQSL_QSL_RCVD:1>Y<EQSL_QSLRDATE:8>20240202<EOR>",
          "<EQSL_QSL_RCVD:1>Y<EQSL_QSLRDATE:8>20240303<EOR>"},
         "<EQSL_QSL_RCVD:1>Y<EQSL_QSLRDATE:8>20240202<EOR>"},
        {"a worse or equal status changes nothing",
         "<QSL_SENT:1>Y<QSLSDATE:8>20240101<EOR>",
         {"<QSL_SENT:1>R<EOR>", "<QSL_SENT:1>Y<QSLSDATE:8>20240505<EOR>"},
         "<QSL_SENT:1>Y<QSLSDATE:8>20240101<EOR>"},
        {"an absent status is N: a duplicate's N adds nothing",
         "<EOR>",
         {"<QSL_SENT:1>N<EOR>"},
         "<EOR>"},
        {"I, V and unknown values neither replace nor are replaced",
         "<QSL_RCVD:1>I<QSL_SENT:1>V<EOR>",
         {"<QSL_RCVD:1>Y<QSL_SENT:1>Y<LOTW_QSL_SENT:1>V<EQSL_QSL_SENT:1>X<EOR>"},
         "<QSL_RCVD:1>I<QSL_SENT:1>V<EOR>"},
        {"a status without a date keeps the kept date",
         "<QSL_RCVD:1>N<QSLRDATE:8>20230101<EOR>",
         {"<QSL_RCVD:1>Y<EOR>"},
         "<QSL_RCVD:1>Y<QSLRDATE:8>20230101<EOR>"},
        {"a date alone is never taken", "<EOR>", {"<QSLRDATE:8>20240101<EOR>"}, "<EOR>"},
        {"fields that do not read are left alone",
         "<QSL_RCVD:x>N<LOTW_QSL_RCVD:1>N<LOTW_QSLRDATE:9>2024@@101<EOR>",
         {"<QSL_RCVD:1>Y<LOTW_QSL_RCVD:1>Y<EQSL_QSL_RCVD:2>Y<EOR>"},
         "<QSL_RCVD:x>N<LOTW_QSL_RCVD:1>N<LOTW_QSLRDATE:9>2024@@101<EOR>"},
        {"several pairs from several duplicates, added in table order",
         "<CALL:4>W1AW<EOR>",
         {"<EQSL_QSL_SENT:1>Y<QSL_RCVD:1>R<EOR>", "<QSL_RCVD:1>Q<LOTW_QSL_SENT:1>Y<EOR>"},
         "<CALL:4>W1AW<QSL_RCVD:1>R<LOTW_QSL_SENT:1>Y<EQSL_QSL_SENT:1>Y<EOR>"},
        {"a similar name is another field",
         "<QSL_RCVD_VIA:1>B<EOR>",
         {"<QSL_RCVD:1>Y<EOR>"},
         "<QSL_RCVD_VIA:1>B<QSL_RCVD:1>Y<EOR>"},
        {"no EOR: added at the end",
         "<CALL:4>W1AW",
         {"<QSL_RCVD:1>Y"},
         "<CALL:4>W1AW<QSL_RCVD:1>Y"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(merged(c.kept, c.duplicates), c.expected) << c.name;
    }
}

// The duplicates raise QSL_RCVD from N to R and then to Y, yet one row is expected, from the first
// value to the last, credited to the second duplicate. QSLRDATE gets no row, because the winning Y
// came without a date and the kept one stays.
TEST(Confirmations, ChangesNameFieldOldNewAndGiver) {
    std::vector<ConfirmationChange> changes;
    merged("<QSL_RCVD:1>N<QSLRDATE:8>20230101<EOR>",
           {"<QSL_RCVD:1>R<EOR>", "<LOTW_QSL_RCVD:1>Y<LOTW_QSLRDATE:8>20240301<QSL_RCVD:1>Y<EOR>"},
           &changes);
    // This stops the test on a wrong count, since the rows below are read by index.
    ASSERT_EQ(changes.size(), 3u);
    // An absent field has an empty old value, so its row shows ">" right after the space.
    auto row = [](const ConfirmationChange& c) {
        return std::string(kmv::confirmationField(c.field)) + " " + c.before + ">" + c.after +
               " #" + std::to_string(c.from);
    };
    EXPECT_EQ(row(changes[0]), "QSL_RCVD N>Y #2");
    EXPECT_EQ(row(changes[1]), "LOTW_QSL_RCVD >Y #2");
    EXPECT_EQ(row(changes[2]), "LOTW_QSLRDATE >20240301 #2");
}

// Turns on the keeping of confirmations and lets the test choose marking; everything else is
// answered as QuietHost does.
class KeepingHost : public kmv::QuietHost {
  public:
    kmv::MatchRule matchRule() override {
        kmv::MatchRule rule;
        rule.keepConfirmations = true;
        rule.mark = mark;
        return rule;
    }
    // Set this before the run starts, as matchRule copies it into the rule it returns.
    bool mark = false;
};

// A search writes the kept QSO with its line ends as read around the edit;
// the pair file shows the QSOs as read; marked or not, the same kept text.
TEST(Confirmations, SearchWritesTheKeptQsoEdited) {
    kmv::test::TempDir dir;
    const std::string path = dir.file("log.adi");
    // The comment's length of 5 counts the carriage return and line feed inside it: a, CR, LF, b,
    // c.
    const std::string kept =
        "<CALL:4>W1AW<QSO_DATE:8>20240101<TIME_ON:6>120000<BAND:3>20M<MODE:2>CW"
        "<COMMENT:5>a\r\nbc<QSL_RCVD:1>N<EOR>";
    // Same call, band and mode, 20 seconds later, which makes it a duplicate of the kept QSO.
    const std::string duplicate =
        "<CALL:4>W1AW<QSO_DATE:8>20240101<TIME_ON:6>120020<BAND:3>20M<MODE:2>CW"
        "<QSL_RCVD:1>Y<QSLRDATE:8>20240301<EOR>";
    // Differs from the duplicate in its call, so it pairs with nothing and its N must survive.
    const std::string other =
        "<CALL:4>K1AB<QSO_DATE:8>20240101<TIME_ON:6>120020<BAND:3>20M"
        "<MODE:2>CW<QSL_RCVD:1>N<EOR>";
    kmv::test::writeFile(path, kmv::test::adifLog({kept, duplicate, other}));
    // The status changes in place, while the date, absent from the kept QSO, goes in just before
    // the EOR.
    const std::string edited =
        "<CALL:4>W1AW<QSO_DATE:8>20240101<TIME_ON:6>120000<BAND:3>20M<MODE:2>CW"
        "<COMMENT:5>a\r\nbc<QSL_RCVD:1>Y<QSLRDATE:8>20240301<EOR>\r\n";
    // Both passes read the same log, written once above, so only the marking differs between them.
    for (const bool mark : {false, true}) {
        KeepingHost host;
        host.mark = mark;
        const kmv::RunResult result = kmv::Run(host).start(path);
        ASSERT_EQ(result.outcome, kmv::Outcome::Completed);
        const std::string newLog = kmv::test::readFile(result.newLogPath);
        EXPECT_NE(newLog.find(edited), std::string::npos) << newLog;
        EXPECT_NE(newLog.find(other + "\r\n"), std::string::npos) << newLog;
        const std::string pairs = kmv::test::readFile(result.pairPath);
        // In the pair file this text can come only from the kept QSO as read: the duplicate holds
        // Y, and the other QSO with an N belongs to no pair.
        EXPECT_NE(pairs.find("<QSL_RCVD:1>N<EOR>"), std::string::npos) << pairs;
    }
}

}  // namespace
