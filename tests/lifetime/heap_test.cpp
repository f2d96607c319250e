// SPDX-License-Identifier: MIT
// The runtime heap: blocks taken and given back, growth, exhaustion.
#include "tests/support/runtime_fixture.h"

#include <set>

namespace {

class HeapTest : public RuntimeTest {};

} // namespace

TEST_F(HeapTest, BlockGivenBackIsTakenAgain)
{
    void* first = HeapTake(284);
    void* second = HeapTake(284);
    EXPECT_NE(first, second);
    HeapGiveBack(first, 284);
    EXPECT_EQ(HeapTake(284), first);
}

TEST_F(HeapTest, GrowsBeyondTheInitialSizeInUsableMemory)
{
    std::set<std::uint8_t*> blocks;
    for (int i = 0; i < 2000; ++i) { // about 560 KB: past 256 KB, through several 64 KB steps
        auto* block = static_cast<std::uint8_t*>(HeapTake(284));
        ASSERT_TRUE(blocks.insert(block).second);
        block[0] = 0xAA;
        block[283] = 0x55;
    }
}

TEST_F(HeapTest, ExhaustedHeapStopsWith203)
{
    FakeFaults.FailSetDataEnd = true;
    FakeFaults.FailGrowDataArea = true;
    InitialiseRuntime();
    EXPECT_EXIT(HeapTake(284), ::testing::ExitedWithCode(203), "");
}
