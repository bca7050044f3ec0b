/*
 * Checks how a census of call signs sorts the names given to it into those added once and those
 * added again. The unique list runs in order of first sighting and the repeated list in order of
 * second sighting, so the order of the adds decides what each test expects. The id of a call leads
 * to its place in these lists, and kNone answers for a call that was not added.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search/census.h"

namespace kmv {
namespace {

using Calls = std::vector<std::string>;

TEST(CallCensus, KeepsTheOrderOfFirstAndSecondSighting) {
    CallCensus census;
    // A comes a second time at the third add and B at the fifth, so the repeated list is A, B. The
    // third A changes nothing, and the empty string counts as a call.
    for (const char* call : {"A", "B", "A", "C", "B", "A", ""}) {
        census.add(call);
    }
    EXPECT_EQ(census.uniqueCalls(), (Calls{"C", ""}));
    EXPECT_EQ(census.repeatedCalls(), (Calls{"A", "B"}));
    EXPECT_EQ(census.uniqueCount(), 2u);
    EXPECT_TRUE(census.isUnique(census.find("C")));
    EXPECT_TRUE(census.isUnique(census.find("")));
    EXPECT_FALSE(census.isUnique(census.find("A")));
    EXPECT_EQ(census.repeatedIndex(census.find("B")), 1u);
    EXPECT_EQ(census.find("D"), CallCensus::kNone);
    EXPECT_FALSE(census.isUnique(census.find("D")));
}

std::string callNumber(int i) {
    std::string call = "K";
    call += std::to_string(i);
    return call;
}

TEST(CallCensus, ManyCallsSurviveTheTableGrowing) {
    CallCensus census;
    const int n = 150000;  // large enough for tables made ready on the helper thread
    for (int i = 0; i < n; ++i) {
        census.add(callNumber(i));
    }
    // Adds K0, K3, K6 and so on again: (150000 + 2) / 3 = 50000 calls become repeated and 100000
    // stay unique. K9 is the fourth of them, hence repeated index 3.
    for (int i = 0; i < n; i += 3) {
        census.add(callNumber(i));
    }
    EXPECT_EQ(census.uniqueCount(), static_cast<std::size_t>(n - (n + 2) / 3));
    ASSERT_EQ(census.repeatedCount(), static_cast<std::size_t>((n + 2) / 3));
    EXPECT_EQ(census.repeatedCall(1), "K3");
    EXPECT_TRUE(census.isUnique(census.find("K1")));
    EXPECT_EQ(census.repeatedIndex(census.find("K9")), 3u);
}

TEST(CallCensus, CallsOfEveryLengthStayApart) {
    // Around the word a stored name is padded to, and around the length that
    // takes a second byte to write down; calls that share their start must
    // not merge, and no call's letters may run into the next one's entry.
    const Calls calls = {"",
                         "A",
                         "ABC",
                         "ABCD",
                         "ABCDEFGHIJKLMNO",
                         "ABCDEFGHIJKLMNOP",
                         "ABCDEFGHIJKLMNOQ",
                         "ABCDEFGHIJKLMNOP/QRSTUVWXYZ0123456789",
                         std::string(127, 'Q'),
                         std::string(128, 'Q'),
                         std::string(129, 'Q'),
                         std::string(20000, 'Q')};
    CallCensus census;
    std::vector<std::uint32_t> ids;
    for (const std::string& call : calls) {
        ids.push_back(census.add(call));
        EXPECT_NE(ids.back(), CallCensus::kNone);
        if (ids.size() > 1) {
            EXPECT_GT(ids.back(), ids[ids.size() - 2]);  // in the order first seen
        }
    }
    EXPECT_EQ(census.uniqueCalls(), calls);
    // Going backwards makes the order of second sighting the reverse of the first: of the 12 calls
    // the longest gets repeated index 0 and the empty one 12 - 1 - 0 = 11.
    for (auto call = calls.rbegin(); call != calls.rend(); ++call) {
        census.add(*call);
    }
    EXPECT_EQ(census.uniqueCount(), 0u);
    EXPECT_EQ(census.repeatedCalls(), Calls(calls.rbegin(), calls.rend()));
    for (std::size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(calls[i].substr(0, 40));
        const CallCensus::Entry entry = census.lookup(calls[i]);
        EXPECT_EQ(entry.id, ids[i]);
        EXPECT_EQ(entry.repeatedIndex, calls.size() - 1 - i);
    }
    // None of these was added, but each is a stored call cut short or lengthened, or is as long as
    // one.
    for (const std::string& stranger :
         {std::string("ABCDEFGHIJKLMNOPQ"), std::string("ABCDEFGHIJKLMNOP/QRSTUVWXYZ012345678"),
          std::string("B"), std::string("AB"), std::string(126, 'Q'), std::string(130, 'Q')}) {
        SCOPED_TRACE(stranger.substr(0, 40));
        EXPECT_EQ(census.lookup(stranger).id, CallCensus::kNone);
    }
}

}  // namespace
}  // namespace kmv
