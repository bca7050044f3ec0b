// The run's helper-thread classes on their own: the same results inline and
// threaded, whatever the batch sizes, and no helper left touching freed
// memory when a phase ends in the middle (the sanitizer builds see that).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "search/census.h"
#include "search/census_feed.h"
#include "search/pairing.h"
#include "search/pairing_batch.h"
#include "search/split.h"
#include "support/test_util.h"

namespace kmv {
namespace {

// `batch` serves as the census's calls per batch in one test and as the records per field chunk in
// another; `inlineOnly` keeps the work on the calling thread.
struct Tuning {
    std::size_t batch;
    bool inlineOnly;
};
// Batches of 1 hand over at each call and 3 leaves a remainder; 4096 is more than these tests ever
// feed, so there the closing step has to deal with the one part-filled batch.
const Tuning kTunings[] = {{1, false}, {3, false}, {4096, false}, {1, true}, {3, true}};

std::string callOf(std::size_t record) {
    // 7 and 23 share no factor, so any 23 records in a row have 23 different calls, and then the
    // cycle repeats: records 0 and 23 are both K0.
    return "K" + std::to_string(record * 7 % 23);
}

TEST(CensusFeed, GivesEveryRecordTheIdOfAPlainCount) {
    for (const Tuning& t : kTunings) {
        SCOPED_TRACE(testing::Message() << "batches of " << t.batch << ", inline " << t.inlineOnly);
        CallCensus plain;
        CallCensus census;
        BigVector<std::uint32_t> ids;
        std::vector<std::uint32_t> expected;
        {
            // The inner block ends the feed before `ids` and `census` are compared, so no helper
            // can still be writing to them.
            CensusFeed feed(census, ids,
                            RunTuning{.censusBatchCalls = t.batch, .inlineOnly = t.inlineOnly});
            for (std::size_t record = 0; record < 100; ++record) {
                // The record's slot is there before its call is fed, as the id arrives at
                // ids[record]. A record without a call keeps kNone.
                ids.push_back(CallCensus::kNone);
                if (record % 5 == 4) {  // a record without a call
                    expected.push_back(CallCensus::kNone);
                    continue;
                }
                expected.push_back(plain.add(callOf(record)));
                feed.add(callOf(record), record);
            }
            // Hands over the last, part-filled batch and waits for it; with batches of 4096 the 80
            // calls fed here depend on this step entirely.
            feed.finish();
        }
        EXPECT_EQ(std::vector<std::uint32_t>(ids.begin(), ids.end()), expected);
        EXPECT_EQ(census.uniqueCalls(), plain.uniqueCalls());
        EXPECT_EQ(census.repeatedCalls(), plain.repeatedCalls());
    }
}

TEST(CensusFeed, LeftInTheMiddleWaitsForItsHelperAndKeepsWhatWasCounted) {
    CallCensus census;
    BigVector<std::uint32_t> ids(5000, CallCensus::kNone);
    {
        CensusFeed feed(census, ids, RunTuning{.censusBatchCalls = 7});
        for (std::size_t record = 0; record < ids.size(); ++record) {
            feed.add(callOf(record), record);
        }
        // After this all 5000 records are counted, so each of the 23 calls has been seen many
        // times.
        feed.finishQuietly();
        for (std::size_t record = 0; record < ids.size(); ++record) {
            // Each of these calls is new and comes once, so however many of them get counted
            // before the feed goes, the number of repeated calls stays 23.
            feed.add("NEW" + std::to_string(record), record);
        }
    }  // a batch is in counting here
    EXPECT_EQ(census.repeatedCount(), 23u);
}

// A repeat file of `calls` calls with `each` records apiece, interleaved as
// the split would write them, and its index.
struct RepeatFixture {
    RepeatFixture(std::size_t calls, std::size_t each) {
        for (std::size_t c = 0; c < calls; ++c) {
            // Added twice, so that the census holds each call as a repeated one; call number c is
            // then also the index of its share and its owner number.
            census.add("C" + std::to_string(c));
            census.add("C" + std::to_string(c));
        }
        index.shares.assign(calls, CallShare{});
        OutFile& out = file;
        out.create(path);
        for (std::size_t r = 0; r < each; ++r) {
            for (std::size_t c = 0; c < calls; ++c) {
                // Records of one call are 60 s apart, its neighbours in the file one second apart.
                const test::Stamp at = test::stampIn2024(static_cast<long>(r * 60 + c));
                const std::string text = "<CALL:" + std::to_string(census.repeatedCall(c).size()) +
                                         ">" + std::string(census.repeatedCall(c)) +
                                         "<BAND:3>20M<MODE:2>CW<QSO_DATE:8>" + at.date +
                                         "<TIME_ON:6>" + at.time + "<EOR>";
                // The CR LF is written but not counted: the index's lengths and bytes are those of
                // the record's text alone, so a reader must step over two more bytes after each
                // record.
                out.write(text);
                out.write("\r\n");
                texts.push_back(text);
                index.owners.push_back(static_cast<std::uint32_t>(c));
                index.lengths.push_back(text.size());
                index.shares[c].bytes += text.size();
                ++index.shares[c].records;
            }
        }
        out.close();
        id = out.id();
    }

    // Declared before `path`, whose initializer asks it for a name, and before `file`, which is
    // thus destroyed while the folder still exists.
    test::TempDir dir;
    std::string path = dir.file("temp1.zvk");
    OutFile file;  // holds the file, so that its id stays sure
    FileId id;
    CallCensus census;
    RepeatIndex index;
    std::vector<std::string> texts;  // in file order
};

TEST(PairingBatches, GatherEachCallsRecordsWithTheirFieldsInEveryBatchShape) {
    const std::size_t calls = 40;
    const std::size_t each = 3;
    RepeatFixture repeats(calls, each);
    for (const Tuning& t : kTunings) {
        // One call has about 220 bytes of records. A budget of 1 makes each call a batch of its
        // own, 2000 is some nine calls' worth, and 1 << 20 has room for all 40.
        for (const std::size_t budget : {std::size_t{1}, std::size_t{2000}, std::size_t{1} << 20}) {
            SCOPED_TRACE(testing::Message() << "chunks of " << t.batch << " records, inline "
                                            << t.inlineOnly << ", batches of " << budget);
            const RunTuning tuning{.pairingBatchBytes = budget,
                                   .fieldChunkRecords = t.batch,
                                   .inlineOnly = t.inlineOnly};
            PairingBatches batches(repeats.census, tuning);
            batches.prepare(repeats.index.shares);
            FieldReader plain;
            // The step is at the foot of the loop. batchEnd must give at least one call even when
            // that call is over the budget, or the loop would not end.
            for (std::size_t first = 0; first < calls;) {
                const std::size_t last = batchEnd(repeats.index.shares, first, budget);
                batches.gather(repeats.index, first, last, repeats.path, repeats.id);
                for (std::size_t c = first; c < last; ++c) {
                    const GatheredCall call = batches.call(c);
                    ASSERT_EQ(call.records.size(), each);
                    std::vector<RecordFields> fields(each);
                    BadRecords bad;
                    // A plain reader takes the call's records in one go and gives the fields that
                    // the chunked reading has to match.
                    plain.read(call.records, fields, bad);
                    EXPECT_TRUE(call.bad->empty());
                    for (std::size_t r = 0; r < each; ++r) {
                        // The file holds record r of all calls before record r + 1 of any: record
                        // 1 of call 2 is text 1 * 40 + 2 = 42.
                        EXPECT_EQ(call.records[r], repeats.texts[r * calls + c]);
                        EXPECT_EQ(call.fields[r].time, fields[r].time);
                        EXPECT_EQ(call.fields[r].timeOn.offset, fields[r].timeOn.offset);
                    }
                }
                first = last;
            }
        }
    }
}

TEST(PairingBatches, LeftInTheMiddleOfABatchWaitsForItsHelper) {
    RepeatFixture repeats(400, 2);
    // One record per chunk makes 800 chunks, so that work is likely to be left when the first call
    // is ready.
    const RunTuning tuning{.fieldChunkRecords = 1};
    // Declared after `repeats`, so it is destroyed first, while the census and index it was given
    // still exist.
    PairingBatches batches(repeats.census, tuning);
    batches.prepare(repeats.index.shares);
    batches.gather(repeats.index, 0, 400, repeats.path, repeats.id);
    EXPECT_EQ(batches.call(0).records.size(), 2u);
}  // the helper may still be reading later calls here

TEST(PairingBatches, ARepeatFileChangedSinceTheSplitIsNotRead) {
    RepeatFixture repeats(3, 2);
    // Replaces the content after the index and the id were taken, so neither the lengths nor the
    // file's state fit any more.
    test::writeFile(repeats.path, "changed\r\n");
    PairingBatches batches(repeats.census, RunTuning{});
    EXPECT_THROW(batches.gather(repeats.index, 0, 3, repeats.path, repeats.id), Failure);
}

}  // namespace
}  // namespace kmv
