// SPDX-License-Identifier: MIT
// Reading integers and skipping to the line end, over data delivered in
// chunks of every size, so that tokens and CR LF pairs split across fills.
#include "tests/textio/memory_channel.h"

#include <gtest/gtest.h>

namespace {

// Feeds texts to ReadInteger and SkipRestOfLine through the in-memory input slot and checks the
// value, IoStatus and what is left unread. The tests share this channel and the global Memory.
// MakeMemoryChannel resets Memory and IoStatus and binds the channel again, so it has to run
// before the input and the chunk size are set. The tables are repeated for each chunk size, which
// shows up results that depend on where a fill happens to end.
TextChannel Channel;

// LeftUnread is what the next read would meet: the rest of the buffer and the input not yet handed
// out.
struct ReadCase {
    std::string Data;
    std::int32_t Value;
    std::uint16_t Status;
    std::string LeftUnread;
};

// With 1, every byte needs its own fill. Sizes above 256 would add nothing, since the slot hands
// out no more than the channel's buffer holds.
const std::size_t ChunkSizes[] = {1, 2, 3, 7, 256};

} // namespace

TEST(ReadInteger, TakesOneTokenAfterBlanksAndEmptyLines)
{
    // A token takes at most 255 characters, so 300 nines leave 300 - 255 = 45 unread.
    const std::string nines(300, '9');
    const std::string zeros(255, '0');
    // A blank or line end stops a token and stays unread, while a bad token such as "12abc" is
    // consumed whole. At the 255 limit the next character decides: 255 zeros followed by "7" fail
    // although the zeros alone would convert, but 254 zeros and "1" followed by a blank give 1.
    const ReadCase cases[] = {
        {"  7", 7, 0, ""},
        {"+5", 5, 0, ""},
        {"-0", 0, 0, ""},
        {"$1F", 31, 0, ""},
        {"%101", 5, 0, ""},
        {"-$10", -16, 0, ""},
        {"", 0, 106, ""},
        {" \t\r\n \r\n", 0, 106, ""},
        {"\r\n\r\n7\r\n", 7, 0, "\r\n"},
        {"12abc\r\n", 0, 106, "\r\n"},
        {"5 hello\r\n", 5, 0, " hello\r\n"},
        {"7", 7, 0, ""},
        {"2147483647", 2147483647, 0, ""},
        {"2147483648", 0, 106, ""},
        {"-2147483648", INT32_MIN, 0, ""},
        {"-2147483649", 0, 106, ""},
        {"3000000000", 0, 106, ""},
        {"$FFFFFFFF", -1, 0, ""},
        {"$100000000", 0, 106, ""},
        {"0x1F", 0, 106, ""},
        {"1 2", 1, 0, " 2"},
        {"7\x1A", 0, 106, ""},
        {std::string("\0" "7", 2), 0, 106, ""},
        {nines, 0, 106, std::string(45, '9')},
        // A token cut at the limit is no number; what lies beyond stays unread.
        {zeros + "7", 0, 106, "7"},
        {std::string(254, '0') + "12", 0, 106, "2"},
        {std::string(254, '0') + "1", 1, 0, ""},
        {std::string(254, '0') + "1 2", 1, 0, " 2"},
        {std::string(254, '0') + "1\r\n", 1, 0, "\r\n"},
    };
    for (const std::size_t chunk : ChunkSizes) {
        for (const ReadCase& c : cases) {
            MakeMemoryChannel(Channel, ChannelMode::Input);
            Memory.Input = c.Data;
            Memory.ChunkSize = chunk;
            EXPECT_EQ(ReadInteger(Channel), c.Value) << "'" << c.Data << "' chunk " << chunk;
            EXPECT_EQ(IoStatus, c.Status) << "'" << c.Data << "' chunk " << chunk;
            EXPECT_EQ(Unread(Channel), c.LeftUnread) << "'" << c.Data << "' chunk " << chunk;
        }
    }
}

TEST(ReadInteger, SecondReadTakesTheNextToken)
{
    MakeMemoryChannel(Channel, ChannelMode::Input);
    Memory.Input = "1 2";
    EXPECT_EQ(ReadInteger(Channel), 1);
    EXPECT_EQ(ReadInteger(Channel), 2);
    EXPECT_EQ(IoStatus, 0);
}

TEST(ReadInteger, RefuseswrongModesAndDoesNothingWhileAFailureIsPending)
{
    // Output has its own number, 104. The other modes here count as not open, among them InOut and
    // the zero of a record never bound.
    const std::pair<ChannelMode, std::uint16_t> modes[] = {
        {ChannelMode::Output, 104}, {ChannelMode::Closed, 103}, {ChannelMode::InOut, 103}, {ChannelMode{0}, 103}};
    for (const auto& [mode, status] : modes) {
        MakeMemoryChannel(Channel, ChannelMode::Input);
        Memory.Input = "42";
        // The mode is changed only after the input slot is in place, so a read that got past the
        // mode check would show in Fills.
        Channel.Mode = mode;
        EXPECT_EQ(ReadInteger(Channel), 0);
        EXPECT_EQ(IoStatus, status);
        EXPECT_EQ(Memory.Fills, 0);
    }
    MakeMemoryChannel(Channel, ChannelMode::Input);
    Memory.Input = "42";
    IoStatus = 7;
    EXPECT_EQ(ReadInteger(Channel), 0);
    SkipRestOfLine(Channel);
    EXPECT_EQ(IoStatus, 7);
    EXPECT_EQ(Memory.Fills, 0);
}

TEST(ReadInteger, FailedRefillKeepsItsErrorOnlyWhenTheTokenConverts)
{
    // The token "12" is cut by a failing second fill: "1" converts.
    MakeMemoryChannel(Channel, ChannelMode::Input);
    Memory.Input = "12";
    Memory.ChunkSize = 1;
    Memory.FailOnFill = 2;
    EXPECT_EQ(ReadInteger(Channel), 1);
    // The 5 comes from the second fill, which delivers nothing. Since "1" converts, no conversion
    // error replaces it.
    EXPECT_EQ(IoStatus, 5);
    // A failing first fill leaves the token empty: 106.
    MakeMemoryChannel(Channel, ChannelMode::Input);
    Memory.Input = "12";
    Memory.FailOnFill = 1;
    EXPECT_EQ(ReadInteger(Channel), 0);
    // An empty token does not convert, so 106 takes the place of the 5 that the fill had set.
    EXPECT_EQ(IoStatus, 106);
}

TEST(SkipRestOfLine, EndsAtLfCrLfOrALoneCr)
{
    // A CR ends the line by itself, and an LF directly after it goes with it, so "\r\n\r\n" loses
    // one pair and "\n\n" one LF.
    const std::pair<std::string, std::string> cases[] = {
        {"abc\r\nxyz", "xyz"}, {"abc\nxyz", "xyz"}, {"abc\rxyz", "xyz"}, {"abc\r", ""},
        {"abc", ""},           {"\r\n\r\n", "\r\n"}, {"\n\n", "\n"},     {"", ""},
    };
    for (const std::size_t chunk : ChunkSizes) {
        for (const auto& [data, left] : cases) {
            MakeMemoryChannel(Channel, ChannelMode::Input);
            Memory.Input = data;
            Memory.ChunkSize = chunk;
            SkipRestOfLine(Channel);
            EXPECT_EQ(IoStatus, 0);
            EXPECT_EQ(Unread(Channel), left) << "'" << data << "' chunk " << chunk;
        }
    }
}

TEST(SkipRestOfLine, CrLfSplitAcrossTwoFillsIsOneLineEnd)
{
    MakeMemoryChannel(Channel, ChannelMode::Input);
    Memory.Input = "ab\r\nxy";
    Memory.ChunkSize = 3; // "ab\r" then "\nxy"
    // The CR is the last byte of the first fill, so the skip has to refill before it knows whether
    // an LF follows. Stopping there would leave "\nxy", which looks like an extra empty line.
    SkipRestOfLine(Channel);
    EXPECT_EQ(Unread(Channel), "xy");
}

TEST(SkipRestOfLine, AsksTheFlushSlotAtTheEndOfTheData)
{
    MakeMemoryChannel(Channel, ChannelMode::Input, true);
    Memory.Input = "7";
    EXPECT_EQ(ReadInteger(Channel), 7);
    // The read has already taken the whole text, so the skip starts at the end of the data. On an
    // input channel the flush slot only counts its calls.
    SkipRestOfLine(Channel);
    EXPECT_EQ(Memory.Flushes, 1);
    EXPECT_EQ(IoStatus, 0);
}

TEST(SkipRestOfLine, RefusesWrongModes)
{
    MakeMemoryChannel(Channel, ChannelMode::Output);
    SkipRestOfLine(Channel);
    EXPECT_EQ(IoStatus, 104);
    MakeMemoryChannel(Channel, ChannelMode::Closed);
    SkipRestOfLine(Channel);
    EXPECT_EQ(IoStatus, 103);
}
