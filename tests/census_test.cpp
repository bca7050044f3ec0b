#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search/census.h"

namespace kmv {
namespace {

using Calls = std::vector<std::string>;

TEST(CallCensus, KeepsTheOrderOfFirstAndSecondSighting) {
    CallCensus census;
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
    // Around the length a slot keeps inline, and past it, where a call is
    // compared with the stored names; calls that share their start must not
    // merge.
    const Calls calls = {"",
                         "A",
                         "ABCDEFGHIJKLMN",
                         "ABCDEFGHIJKLMNO",
                         "ABCDEFGHIJKLMNOP",
                         "ABCDEFGHIJKLMNOQ",
                         "ABCDEFGHIJKLMNOP/QRSTUVWXYZ0123456789"};
    CallCensus census;
    for (const std::string& call : calls) {
        census.add(call);
    }
    for (auto call = calls.rbegin(); call != calls.rend(); ++call) {
        census.add(*call);
    }
    EXPECT_EQ(census.uniqueCount(), 0u);
    EXPECT_EQ(census.repeatedCalls(), Calls(calls.rbegin(), calls.rend()));
    for (std::size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(calls[i]);
        const CallCensus::Entry entry = census.lookup(calls[i]);
        EXPECT_EQ(entry.id, i);
        EXPECT_EQ(entry.repeatedIndex, calls.size() - 1 - i);
    }
    for (const char* stranger :
         {"ABCDEFGHIJKLMNOPQ", "ABCDEFGHIJKLMNOP/QRSTUVWXYZ012345678", "B"}) {
        SCOPED_TRACE(stranger);
        EXPECT_EQ(census.lookup(stranger).id, CallCensus::kNone);
    }
}

}  // namespace
}  // namespace kmv
