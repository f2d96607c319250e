// SPDX-License-Identifier: MIT
// The console's initialiser, its slot set on the standard channels and the
// keyboard line, on the in-memory screen.
#include "tests/support/screen_text.h"
#include "console/console_internal.h"
#include "lifetime/heap.h"
#include "lifetime/startup_state.h"
#include "lifetime/stops.h"
#include "platform/emulation/screen/screen_device.h"
#include "textio/text_channel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using testsupport::RowText;

// Runs the console's channel slots and key reading against a screen and key queue held in memory.
// SetUp makes a 25 by 80 screen in Os2 mode and standard channels the console has not yet taken
// over, so a test calls InitialiseConsole itself when it needs the console's slots. Tests then
// fill a channel's buffer or queue keys, call a slot, and look at the channel, the screen's rows
// and the cursor. Mode, low-memory address and channels are globals shared by the tests, which is
// why they are set afresh before each one.
class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ChoosePersonality(PlatformKind::Os2);
        LowMemoryAddress = 0;
        UseMemoryScreen(25, 80);
        ASSERT_TRUE(SetUpStandardChannel(InputChannel, ChannelMode::Input, 0));
        ASSERT_TRUE(SetUpStandardChannel(OutputChannel, ChannelMode::Output, 1));
        ASSERT_TRUE(SetUpStandardChannel(StdOutChannel, ChannelMode::Output, 1));
        IoStatus = 0;
        // ReadKeyCode hands out an extended key in two calls, so a scan code left waiting by one
        // test would come out as the first key of the next.
        PendingScanCode = 0;
    }
    // The DPMI test leaves its own mode and the address of its own page behind; both are put back
    // here.
    void TearDown() override
    {
        ChoosePersonality(PlatformKind::Os2);
        LowMemoryAddress = 0;
    }
};

// Checks the state InitialiseConsole leaves in a channel it takes over: the console's own slots,
// an empty inline buffer of 128 bytes and an empty name. InOutSlot and FlushSlot are the same
// function, so reading and writing part ways inside ConsoleTransfer, by the channel's mode.
void ExpectConsoleChannel(const TextChannel& channel, ChannelMode mode, std::uint32_t handle)
{
    EXPECT_EQ(channel.Mode, mode);
    EXPECT_EQ(channel.Handle, handle);
    EXPECT_EQ(channel.BufferSize, 128);
    EXPECT_EQ(channel.Buffer, channel.InlineBuffer);
    EXPECT_EQ(channel.BufferPos, 0);
    EXPECT_EQ(channel.OpenSlot, &ConsoleOpen);
    EXPECT_EQ(channel.InOutSlot, &ConsoleTransfer);
    EXPECT_EQ(channel.FlushSlot, &ConsoleTransfer);
    EXPECT_EQ(channel.CloseSlot, &ConsoleClose);
    EXPECT_EQ(channel.Name[0], '\0');
}

TEST_F(ConsoleTest, InitialiseTakesOverInputAndOutputButNotStandardOutput)
{
    // Kept from before the initialiser, as the test is that this slot does not change.
    const ChannelSlot stdOutSlot = StdOutChannel.InOutSlot;
    InitialiseConsole();
    EXPECT_EQ(CurrentAttribute, 7);
    EXPECT_EQ(ScreenColumns, 80);
    EXPECT_EQ(ScreenRows, 25);
    EXPECT_EQ(ScreenMode, 1);
    EXPECT_EQ(WindowTopLeft, 0);
    // The row is in the high byte and the column in the low one, both counted from 0: 0x18 is row
    // 24 and 0x4F column 79.
    EXPECT_EQ(WindowBottomRight, 0x184F);
    EXPECT_EQ(LoopsPerMillisecond, 0);
    ExpectConsoleChannel(InputChannel, ChannelMode::Input, 0);
    ExpectConsoleChannel(OutputChannel, ChannelMode::Output, 1);
    EXPECT_EQ(StdOutChannel.InOutSlot, stdOutSlot);
    EXPECT_EQ(StdOutChannel.BufferSize, 256);
}

struct SizeCase {
    std::uint16_t Rows, Columns;
    std::uint16_t Mode;
};

// ConsoleTest's SetUp still runs first and makes a 25 by 80 screen, which the test then replaces
// with the size of its case.
class ScreenModeTest : public ConsoleTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(ScreenModeTest, ModeAndWindowFollowTheScreenSize)
{
    const SizeCase c = GetParam();
    UseMemoryScreen(c.Rows, c.Columns);
    InitialiseConsole();
    EXPECT_EQ(ScreenRows, c.Rows);
    EXPECT_EQ(ScreenColumns, c.Columns);
    EXPECT_EQ(ScreenMode, c.Mode);
    // For 43 rows of 132 columns this is 0x2A83. At 256 by 256 it is 0xFFFF, the most that two
    // bytes can hold.
    EXPECT_EQ(WindowBottomRight, ((c.Rows - 1) << 8) | (c.Columns - 1));
}

// In these cases the high four bits of the mode follow the rows (28 gives 1, 43 gives 2, 50 gives
// 3) and the low four the columns (80 gives 1, 132 gives 2); other sizes give 0 in their half. So
// 43 by 132 is 0x22, and 28 by 100 is 0x10.
INSTANTIATE_TEST_SUITE_P(Sizes, ScreenModeTest,
                         ::testing::Values(SizeCase{25, 40, 0x00}, SizeCase{25, 80, 0x01}, SizeCase{43, 132, 0x22},
                                           SizeCase{50, 80, 0x31}, SizeCase{28, 100, 0x10},
                                           SizeCase{24, 80, 0x01}, SizeCase{256, 256, 0x00}));

// Outside Os2 mode the size comes from the BIOS: the video mode gives the
// columns, the data area's byte at 0x484 the rows less one.
TEST_F(ConsoleTest, DpmiModeReadsTheBiosVideoModeAndDataArea)
{
    alignas(4096) static std::uint8_t page[4096];
    struct BiosCase {
        std::uint16_t Columns;
        std::uint8_t RowsMinusOne;
        std::uint16_t ExpectColumns, ExpectRows, ExpectMode;
    };
    // The memory screen has 25 rows in each case, so 50 and 43 can come from the page's byte
    // alone. A screen 132 wide is expected to read as 80 columns.
    for (const BiosCase c : {BiosCase{80, 24, 80, 25, 0x01}, BiosCase{132, 49, 80, 50, 0x31},
                             BiosCase{40, 42, 40, 43, 0x20}}) {
        UseMemoryScreen(25, c.Columns);
        page[0x484] = c.RowsMinusOne;
        ChoosePersonality(PlatformKind::Dpmi);
        LowMemoryAddress = reinterpret_cast<std::uintptr_t>(page);
        InitialiseConsole();
        EXPECT_EQ(ScreenColumns, c.ExpectColumns);
        EXPECT_EQ(ScreenRows, c.ExpectRows);
        EXPECT_EQ(ScreenMode, c.ExpectMode);
        EXPECT_EQ(LoopsPerMillisecond, 0); // calibrated in Dos mode only
    }
}

TEST_F(ConsoleTest, LineEndOfAWriteStatementPutsTheBufferOnTheScreen)
{
    InitialiseConsole();
    Screen.CursorRow = 3;
    const char* text = "Reloads counted: 7\r\n";
    std::memcpy(OutputChannel.Buffer, text, std::strlen(text));
    // The slot writes out as many bytes as BufferPos says, so it must be set along with the bytes.
    OutputChannel.BufferPos = static_cast<std::int32_t>(std::strlen(text));
    OutputChannel.FlushSlot(OutputChannel);
    EXPECT_EQ(RowText(3), "Reloads counted: 7");
    EXPECT_EQ(OutputChannel.BufferPos, 0);
    EXPECT_EQ(Screen.CursorRow, 4);
    EXPECT_EQ(Screen.CursorColumn, 0);
    EXPECT_EQ(IoStatus, 0);
}

TEST_F(ConsoleTest, SlotsActOnTheModeAndRecordNothing)
{
    InitialiseConsole();
    EXPECT_EQ(ConsoleOpen(OutputChannel), 0);
    // The refusal to open for input comes back as the return value; IoStatus is still 0 at the end
    // of the test.
    EXPECT_EQ(ConsoleOpen(InputChannel), 5);
    OutputChannel.Buffer[0] = 'z';
    OutputChannel.BufferPos = 1;
    ConsoleClose(OutputChannel);
    EXPECT_EQ(OutputChannel.Mode, ChannelMode::Closed);
    ConsoleTransfer(OutputChannel); // closed: nothing happens
    // The byte still counted and the blank row show two things: closing did not flush the buffer,
    // and the transfer on a closed channel neither wrote nor emptied it.
    EXPECT_EQ(OutputChannel.BufferPos, 1);
    EXPECT_EQ(RowText(0), "");
    EXPECT_EQ(IoStatus, 0);
}

ScreenKey Character(char c) { return ScreenKey{static_cast<std::uint8_t>(c), 0x1E}; }

TEST_F(ConsoleTest, ReadLineEditsEchoesAndEndsWithCarriageReturnLineFeed)
{
    InitialiseConsole();
    // Backspace takes back the "b"; the two extended keys and the control code 1 leave nothing in
    // the line. What remains is "acd", and Enter adds the carriage return and line feed, which
    // makes five bytes.
    for (ScreenKey key : {Character('a'), Character('b'), ScreenKey{8, 0x0E}, Character('c'), ScreenKey{0, 0x3B},
                          ScreenKey{0xE0, 0x48}, ScreenKey{1, 0x1E}, Character('d'), EnterKey}) {
        QueueMemoryKey(key);
    }
    InputChannel.InOutSlot(InputChannel);
    ASSERT_EQ(InputChannel.BufferEnd, 5);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(InputChannel.Buffer), 5), "acd\r\n");
    EXPECT_EQ(InputChannel.BufferPos, 0);
    EXPECT_EQ(RowText(0), "acd");
    EXPECT_EQ(Screen.CursorRow, 1);
    EXPECT_EQ(Screen.CursorColumn, 0);
    EXPECT_EQ(PendingScanCode, 0);
}

// The buffer's 128 bytes must also hold the line end, which leaves 126 for text. The last four of
// the 130 keys are dropped, and Enter is still taken.
TEST_F(ConsoleTest, ReadLineKeepsAtMost126Characters)
{
    InitialiseConsole();
    for (int i = 0; i < 130; ++i) QueueMemoryKey(Character('x'));
    QueueMemoryKey(EnterKey);
    InputChannel.InOutSlot(InputChannel);
    ASSERT_EQ(InputChannel.BufferEnd, 128);
    EXPECT_EQ(InputChannel.Buffer[125], 'x');
    EXPECT_EQ(InputChannel.Buffer[126], '\r');
    EXPECT_EQ(InputChannel.Buffer[127], '\n');
}

// Three keys give five codes, as each extended key is read in two calls, whether its character
// byte is 0xE0 or 0. The final "q" shows that no scan code is left waiting, so the second mode
// starts with an empty queue.
TEST_F(ConsoleTest, ExtendedKeysComeAsZeroThenTheScanCodeOnBothPaths)
{
    for (const PlatformKind mode : {PlatformKind::Os2, PlatformKind::Dos}) {
        ChoosePersonality(mode);
        QueueMemoryKey(ScreenKey{0xE0, 0x48}); // grey Up
        QueueMemoryKey(ScreenKey{0, 0x3B});    // F1
        QueueMemoryKey(Character('q'));
        EXPECT_EQ(ReadKeyCode(), 0);
        EXPECT_EQ(ReadKeyCode(), 0x48);
        EXPECT_EQ(ReadKeyCode(), 0);
        EXPECT_EQ(ReadKeyCode(), 0x3B);
        EXPECT_EQ(ReadKeyCode(), 'q');
    }
}

} // namespace
