// SPDX-License-Identifier: MIT
// Start-up of the runtime: the platform mode and the personality every layer
// then acts as, memory, the handle limit and the standard channels.
#include "console/console_internal.h"
#include "lookup/search.h"
#include "platform/emulation/screen/screen_device.h"
#include "tests/support/runtime_fixture.h"

#include <sys/resource.h>

#include <cstring>

namespace {

class InitialiseRuntimeTest : public RuntimeTest {};

void StartWithFlags(std::uint16_t flags)
{
    FakeFaults.OverrideEmxFlags = true;
    FakeFaults.EmxFlags = flags;
    InitialiseRuntime();
}

} // namespace

TEST_F(InitialiseRuntimeTest, DefaultBuildRunsInOs2ModeWithTheRealHandleLimit)
{
    rlimit limit;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    EXPECT_EQ(PlatformMode, PlatformKind::Os2);
    EXPECT_EQ(LowMemoryAddress, 0u);
    EXPECT_EQ(HandleLimit, static_cast<std::int32_t>(std::min<rlim_t>(limit.rlim_cur, INT32_MAX)));
    EXPECT_NE(StackBase, 0u);
    EXPECT_EQ(IoStatus, 0);
}

// Each flags word starts the runtime as its platform: every layer's
// operations then take that platform's path, seen from what they ask of it.
TEST_F(InitialiseRuntimeTest, EmxFlagsDecideThePlatformEveryLayerActsAs)
{
    struct Case {
        std::uint16_t Flags;
        PlatformKind Mode;
    } cases[] = {
        {0x0000, PlatformKind::Dos},
        {0x0200, PlatformKind::Os2},
        {0x1000, PlatformKind::Dpmi},
        {0x1200, PlatformKind::Dpmi}, // a DPMI host wins over the OS/2 bit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Flags);
        const bool os2 = c.Mode == PlatformKind::Os2;
        HandleLimit = 20;
        StartWithFlags(c.Flags);
        EXPECT_EQ(PlatformMode, c.Mode);

        // Start-up: OS/2 maps no low memory and tells the stack and the limit.
        if (os2) {
            EXPECT_EQ(LowMemoryAddress, 0u);
            EXPECT_NE(StackBase, 0u);
        } else {
            EXPECT_NE(LowMemoryAddress, 0u) << "the low-memory page is mapped";
            EXPECT_EQ(StackBase, 0u);
            EXPECT_EQ(HandleLimit, 20) << "the limit is queried in Os2 mode only";
        }

        // The text channels: OS/2 raises its own maximum, DOS sets the count.
        const FakePlatformLog before = FakeLog;
        RaiseHandleLimit();
        EXPECT_EQ(FakeLog.SetRelMaxFHCalls - before.SetRelMaxFHCalls, os2 ? 1 : 0);
        EXPECT_EQ(FakeLog.SetHandleCounts - before.SetHandleCounts, os2 ? 0 : 1);

        // The console: OS/2 asks Vio for the screen's rows, the BIOS modes
        // read them from the data area; only Dos mode calibrates its delay.
        UseMemoryScreen(25, 80);
        if (!os2) reinterpret_cast<std::uint8_t*>(LowMemoryAddress)[0x484] = 42;
        LoopsPerMillisecond = 0;
        InitialiseConsole();
        EXPECT_EQ(ScreenRows, os2 ? 25 : 43);
        EXPECT_EQ(LoopsPerMillisecond > 0, c.Mode == PlatformKind::Dos);

        // The search: function 4Eh leaves its record behind, DosFindFirst not.
        LastSearchRecord = FindRecord{};
        LastSearchRecord.FindAttribute = 0xA5;
        FindRecord record;
        StartSearch(MakeShortString(Dir / "absent"), 0, record);
        EXPECT_NE(SearchError, 0);
        if (os2) {
            EXPECT_EQ(LastSearchRecord.FindAttribute, 0xA5);
        } else {
            EXPECT_EQ(std::memcmp(&LastSearchRecord, &record, sizeof record), 0);
        }
    }
}

TEST_F(InitialiseRuntimeTest, UnanswerableHandleLimitQueryGivesFifty)
{
    FakeFaults.OverrideSetRelMaxFH = true;
    FakeFaults.SetRelMaxFHCode = 87;
    InitialiseRuntime();
    EXPECT_EQ(HandleLimit, 50);
    EXPECT_EQ(FakeLog.LastSetRelMaxFHChange, 0);
}

TEST_F(InitialiseRuntimeTest, StandardChannelsAreOpenOnTheirHandles)
{
    struct Case {
        const TextChannel* Channel;
        std::uint32_t Handle;
        ChannelMode Mode;
        ChannelSlot InOut;
        ChannelSlot Flush;
    } cases[] = {
        {&InputChannel, 0, ChannelMode::Input, DiskReadSlot, nullptr},
        {&OutputChannel, 1, ChannelMode::Output, DiskWriteSlot, DiskWriteSlot},
        {&StdOutChannel, 1, ChannelMode::Output, DiskWriteSlot, DiskWriteSlot},
        {&StdErrChannel, 2, ChannelMode::Output, DiskWriteSlot, DiskWriteSlot},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.Channel->Handle, c.Handle);
        EXPECT_EQ(c.Channel->Mode, c.Mode);
        EXPECT_EQ(c.Channel->InOutSlot, c.InOut);
        EXPECT_EQ(c.Channel->FlushSlot, c.Flush);
        EXPECT_EQ(c.Channel->OpenSlot, DiskOpenSlot);
        EXPECT_EQ(c.Channel->CloseSlot, DiskCloseSlot);
        EXPECT_EQ(c.Channel->BufferSize, 256);
        EXPECT_EQ(c.Channel->Name[0], '\0');
    }
    EXPECT_NE(OutputChannel.Buffer, StdOutChannel.Buffer) << "separate buffers on one handle";
}

TEST_F(InitialiseRuntimeTest, ModulesAreInitialisedInOrderAndFinalisedBackwards)
{
    ASSERT_EQ(Composition, &ProgramParts);
    ModuleTableRecord& modules = *ProgramParts.Modules;
    EXPECT_EQ(modules.Count, 2);
    EXPECT_EQ(modules.Entries[0].Initialiser, InitialiseRuntime);
    modules.InitialisedCount = 0;
    InitialiseModules();
    EXPECT_EQ(modules.InitialisedCount, 2);
    FinaliseModules();
    EXPECT_EQ(modules.InitialisedCount, 0);
}

TEST_F(InitialiseRuntimeTest, RefusedMemorySetUpLeavesAHeapThatStillWorks)
{
    FakeFaults.FailSetDataEnd = true;
    InitialiseRuntime();
    auto* block = static_cast<std::uint8_t*>(HeapTake(284));
    ASSERT_NE(block, nullptr);
    block[0] = 1;
    block[283] = 2; // usable memory, not the unmapped area above the data end
    HeapGiveBack(block, 284);
}

TEST_F(InitialiseRuntimeTest, StandardChannelInAnotherModeIsRefused)
{
    EXPECT_FALSE(SetUpStandardChannel(StdErrChannel, ChannelMode::InOut, 2));
    EXPECT_TRUE(SetUpStandardChannel(StdErrChannel, ChannelMode::Output, 2));
}

TEST(FormatHex, GivesExactlyTheDigitsAskedFor)
{
    struct Case {
        std::uint32_t Value;
        std::uint32_t Digits;
        const char* Text;
    } cases[] = {
        {0x1A2B, 8, "00001A2B"}, {0xDEADBEEF, 8, "DEADBEEF"}, {0xDEADBEEF, 4, "BEEF"},
        {0, 1, "0"},             {0xFF, 10, "00000000FF"}, {0x123, 0, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatHex(c.Value, c.Digits).View(), c.Text);
    EXPECT_EQ(FormatCodeAddress(0xBC0D).View(), "  0x0000BC0D");
}
