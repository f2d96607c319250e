// SPDX-License-Identifier: MIT
// Writing texts, integers and line ends into a channel's buffer, and when
// the buffer is handed out.
#include "tests/textio/memory_channel.h"

#include <gtest/gtest.h>

namespace {

// Writes texts, integers and line ends to a channel over memory and checks both what comes out and
// when. Bytes gather in the channel's 256-byte buffer and go to the output slot when more must go
// in than there is room for. Produced joins what was handed out with what still waits, so checks
// of content need not know where the split lies. MakeMemoryChannel clears the shared Memory and
// IoStatus before each case.
TextChannel Channel;

} // namespace

TEST(WriteText, RightJustifiesInTheWidthAndNeverCuts)
{
    // The width is a minimum, so 0, a negative or a small one leaves the text whole. The width of
    // 1000 needs 997 blanks, more than one buffer holds, so the padding itself has to pass through
    // several hand-outs.
    const std::tuple<const char*, std::int32_t, std::string> cases[] = {
        {"abc", 0, "abc"}, {"abc", 3, "abc"}, {"abc", -5, "abc"}, {"abc", 6, "   abc"}, {"", 4, "    "},
        {"abc", 1000, std::string(997, ' ') + "abc"},
    };
    for (const auto& [text, width, expected] : cases) {
        MakeMemoryChannel(Channel, ChannelMode::Output);
        WriteText(Channel, MakeShortString(text), width);
        EXPECT_EQ(Produced(Channel), expected) << text << " " << width;
        EXPECT_EQ(IoStatus, 0);
    }
}

TEST(WriteInteger, WritesDecimalWithTheWidthOverTheWholeText)
{
    // The minus sign counts towards the width: -7 in 3 gets one blank.
    const std::tuple<std::int32_t, std::int32_t, const char*> cases[] = {
        {0, 0, "0"}, {-1, 0, "-1"}, {2147483647, 0, "2147483647"}, {INT32_MIN, 0, "-2147483648"},
        {42, 5, "   42"}, {-123, 2, "-123"}, {-7, 3, " -7"},
    };
    for (const auto& [value, width, expected] : cases) {
        MakeMemoryChannel(Channel, ChannelMode::Output);
        WriteInteger(Channel, value, width);
        EXPECT_EQ(Produced(Channel), expected);
    }
}

TEST(PutBytes, EmptiesTheBufferOnlyWhenMoreMustGoIn)
{
    MakeMemoryChannel(Channel, ChannelMode::Output);
    // 250 + 6 fills the buffer exactly and hands nothing out. The "7" then forces out all 256
    // bytes and lands at the start.
    Channel.BufferPos = 250;
    WriteText(Channel, MakeShortString("123456"), 0);
    EXPECT_TRUE(Memory.Writes.empty()) << "exactly full stays full";
    EXPECT_EQ(Channel.BufferPos, 256);
    WriteText(Channel, MakeShortString("7"), 0);
    EXPECT_EQ(Memory.Writes, std::vector<int>{256});
    EXPECT_EQ(Channel.BufferPos, 1);
    EXPECT_EQ(Channel.Buffer[0], '7');

    // A text longer than the room: one hand-out per full buffer, none after
    // the last byte.
    MakeMemoryChannel(Channel, ChannelMode::Output);
    const std::string text(255, 'x');
    WriteText(Channel, MakeShortString(text), 0);
    WriteText(Channel, MakeShortString(text), 0);
    WriteText(Channel, MakeShortString(text), 0);
    EXPECT_EQ(Memory.Writes, (std::vector<int>{256, 256}));
    // Three texts of 255 make 765 bytes; two full buffers take 512, and 253 stay behind.
    EXPECT_EQ(Channel.BufferPos, 765 - 512);
    EXPECT_EQ(Produced(Channel), text + text + text);
}

TEST(WriteLineEnd, WritesCrLfAndCallsTheFlushSlotWhenThereIsOne)
{
    MakeMemoryChannel(Channel, ChannelMode::Output);
    WriteInteger(Channel, 7, 0);
    WriteLineEnd(Channel);
    EXPECT_TRUE(Memory.Writes.empty()) << "a disk channel keeps the line in its buffer";
    EXPECT_EQ(Produced(Channel), "7\r\n");

    MakeMemoryChannel(Channel, ChannelMode::Output, true);
    WriteInteger(Channel, 7, 0);
    EXPECT_EQ(Memory.Flushes, 0);
    WriteLineEnd(Channel);
    EXPECT_EQ(Memory.Flushes, 1);
    // The flush comes after CR LF has entered the buffer, so the line goes out complete.
    EXPECT_EQ(Memory.Output, "7\r\n");
}

TEST(Writing, RefusesWrongModesAndDoesNothingWhileAFailureIsPending)
{
    const std::pair<ChannelMode, std::uint16_t> modes[] = {
        {ChannelMode::Input, 105}, {ChannelMode::Closed, 103}, {ChannelMode::Appending, 103}, {ChannelMode{1}, 103}};
    for (const auto& [mode, status] : modes) {
        for (int operation = 0; operation < 3; ++operation) {
            // Each operation needs a fresh channel: the status left by one refusal would stop the
            // next before its mode was looked at.
            MakeMemoryChannel(Channel, ChannelMode::Output);
            Channel.Mode = mode;
            if (operation == 0) WriteText(Channel, MakeShortString("abc"), 5);
            if (operation == 1) WriteInteger(Channel, 42, 0);
            if (operation == 2) WriteLineEnd(Channel);
            EXPECT_EQ(IoStatus, status);
            EXPECT_EQ(Channel.BufferPos, 0);
        }
    }
    // The flush slot is there so that a line end carried out in spite of the pending 5 would show
    // in Flushes.
    MakeMemoryChannel(Channel, ChannelMode::Output, true);
    IoStatus = 5;
    WriteText(Channel, MakeShortString("abc"), 5);
    WriteInteger(Channel, 42, 0);
    WriteLineEnd(Channel);
    EXPECT_EQ(IoStatus, 5);
    EXPECT_EQ(Channel.BufferPos, 0);
    EXPECT_EQ(Memory.Flushes, 0);
}
