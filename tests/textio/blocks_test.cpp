// SPDX-License-Identifier: MIT
// Byte-block and short-string routines.
#include "textio/blocks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

TEST(CopyBlock, MatchesAnOverlapSafeCopyForEveryOffsetAndLength)
{
    // Word moves start once the destination is aligned: cover every
    // alignment, both directions of overlap and lengths around 15.
    for (std::uint32_t count : {0u, 1u, 3u, 14u, 15u, 16u, 17u, 31u, 64u, 257u}) {
        for (int from = 0; from < 8; ++from) {
            for (int to = 0; to < 24; ++to) {
                std::vector<std::uint8_t> data(320), expected(320);
                std::iota(data.begin(), data.end(), 1);
                expected = data;
                std::memmove(expected.data() + to, expected.data() + from, count);
                CopyBlock(data.data() + from, data.data() + to, count);
                ASSERT_EQ(data, expected) << "count " << count << " from " << from << " to " << to;
            }
        }
    }
}

TEST(FillBlock, SetsExactlyTheCountAtAnyAlignment)
{
    // Below the word loop and in it, at every alignment of a word, with
    // every tail; 592 is a channel's record.
    for (std::uint32_t count : {0u, 1u, 6u, 7u, 8u, 15u, 31u, 32u, 33u, 39u, 40u, 63u, 71u, 592u}) {
        for (int at = 0; at < 8; ++at) {
            std::vector<std::uint8_t> data(608, 0), expected(608, 0);
            std::memset(expected.data() + at, 0x20, count);
            FillBlock(data.data() + at, count, 0x20);
            ASSERT_EQ(data, expected) << count << " at " << at;
        }
    }
}

TEST(ShortStrings, CopyTextTakesAtMostTheMaximumAndJoinTextStopsAt255)
{
    const ShortString source = MakeShortString("abcdef");
    ShortString target;
    CopyText(3, source, target);
    EXPECT_EQ(target.View(), "abc");
    CopyText(255, source, target);
    EXPECT_EQ(target.View(), "abcdef");
    CopyText(0xFFFFFFFFu, source, target); // an unsigned maximum beyond 255 copies all
    EXPECT_EQ(target.View(), "abcdef");

    ShortString joined = MakeShortString(std::string(250, 'x'));
    JoinText(joined, source);
    EXPECT_EQ(joined.Length, 255);
    EXPECT_EQ(joined.View(), std::string(250, 'x') + "abcde");
    JoinText(joined, source);
    EXPECT_EQ(joined.Length, 255);
}
