/*
 * Pushes lengths on both sides of the 32-bit limit, with one value repeated, into a LineLengths
 * and checks that the size and every index give them back unchanged, and that release empties it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "search/line_lengths.h"

namespace kmv {
namespace {

TEST(LineLengths, KeepsEveryLengthIncludingTheLongOnes) {
    const std::vector<std::uint64_t> lengths = {
        0, 1, 4294967294u, 4294967295u, 4294967296u, 7, std::uint64_t{5} << 40, 4294967295u};
    LineLengths kept;
    for (const std::uint64_t length : lengths) {
        kept.push_back(length);
    }
    ASSERT_EQ(kept.size(), lengths.size());
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        EXPECT_EQ(kept[i], lengths[i]) << "line " << i;
    }
    kept.release();
    EXPECT_EQ(kept.size(), 0u);
}

}  // namespace
}  // namespace kmv
