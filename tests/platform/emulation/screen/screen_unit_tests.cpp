// SPDX-License-Identifier: MIT
// The screen device's pieces in-process: the code page, key decoding, and
// how the device opens its back ends and gives them back at the exit.
#include "platform/emulation/screen/screen_code_page.h"
#include "platform/emulation/screen/screen_device.h"
#include "platform/emulation/screen/screen_keys.h"
#include "platform/linux/exit_hook.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

// Checks three separate things: the glyph of each code page byte against a table read from disk,
// the first key decoded from a run of terminal bytes, and the calls a back end gets as the screen
// opens and closes. Utf8 encodes a code point of up to 16 bits by itself, so that EncodeGlyph is
// compared with a second, independent result. The key checks take bytes in and give a value back,
// while the back end checks work on the one global Screen and on global counters, so there the
// order of calls matters.
std::string Utf8(std::uint32_t point)
{
    std::string out;
    if (point < 0x80) {
        out += static_cast<char>(point);
    } else if (point < 0x800) {
        out += static_cast<char>(0xC0 | (point >> 6));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (point >> 12));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    }
    return out;
}

TEST(CodePage, EveryByteShowsAsTheTablesGlyph)
{
    std::ifstream table(COUNTL_CP437_TABLE);
    ASSERT_TRUE(table) << "no code page table at " << COUNTL_CP437_TABLE;
    int rows = 0;
    for (std::string line; std::getline(table, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string byteText, pointText;
        fields >> byteText >> pointText;
        const auto byte = static_cast<std::uint8_t>(std::stoul(byteText, nullptr, 16));
        // The first two characters of the field are a prefix before the hexadecimal digits; a
        // field shorter than that makes substr throw, which fails the test.
        const auto point = static_cast<std::uint32_t>(std::stoul(pointText.substr(2), nullptr, 16));
        char out[GlyphBytesMax];
        // The string compared is built from the returned length, so nothing here relies on a
        // terminator in the buffer.
        const std::size_t length = EncodeGlyph(byte, out);
        EXPECT_EQ(std::string(out, length), Utf8(point)) << "byte " << byteText;
        ++rows;
    }
    // A table cut short would pass every comparison in the loop; only the row count shows that
    // rows are lacking.
    EXPECT_EQ(rows, 256);
    // Nothing the screen shows is a control character of the terminal.
    for (int byte = 0; byte < 256; ++byte) {
        const std::uint32_t point = GlyphCodePoint(static_cast<std::uint8_t>(byte));
        // Three ranges are refused: below 0x20, 0x7F itself, and 0x80 to 0x9F. So 0x9F fails,
        // while 0xA0, the no-break space, passes.
        EXPECT_TRUE(point >= 0x20 && point != 0x7F && !(point >= 0x80 && point < 0xA0)) << byte;
    }
}

struct KeyCase {
    const char* Name;
    std::string Bytes;
    // True when no more bytes will follow. It settles an unfinished sequence: a lone escape byte
    // gives NeedMore while this is false and the Escape key once it is true.
    bool Complete;
    KeyDecoding Result;
    // Bytes the decoder consumed from the front, which a caller must drop before decoding again; 0
    // when it needs more or has nothing.
    std::size_t Used;
    // Compared only when the result is a key. The arrow and editing keys carry 0xE0 as the
    // character and the function keys carry 0, so the scan code tells them apart.
    std::uint8_t Character, ScanCode;
};

// Only the first key is taken: "7x" uses one byte, and escape followed by 'x' gives Escape and
// leaves the 'x' for the next call. A modifier is consumed but not reported, so the six bytes of
// ControlRight give the same key as plain Right. An unknown but finished sequence is skipped
// whole, all five bytes of it, so that its tail is not read as typed text.
const KeyCase KeyCases[] = {
    {"Letter", "a", false, KeyDecoding::Key, 1, 'a', 0x1E},
    {"CapitalLetter", "Q", false, KeyDecoding::Key, 1, 'Q', 0x10},
    {"Digit", "7x", false, KeyDecoding::Key, 1, '7', 0x08},
    {"Blank", " ", false, KeyDecoding::Key, 1, ' ', 0x39},
    {"EnterAsCarriageReturn", "\r", false, KeyDecoding::Key, 1, 13, 0x1C},
    {"EnterAsLineFeed", "\n", false, KeyDecoding::Key, 1, 13, 0x1C},
    {"BackspaceAsDelete", "\x7f", false, KeyDecoding::Key, 1, 8, 0x0E},
    {"BackspaceAsControlH", "\b", false, KeyDecoding::Key, 1, 8, 0x0E},
    {"Tab", "\t", false, KeyDecoding::Key, 1, 9, 0x0F},
    {"ControlC", "\x03", false, KeyDecoding::Key, 1, 3, 0x2E},
    {"LoneEscapeWaitsForMore", "\x1b", false, KeyDecoding::NeedMore, 0, 0, 0},
    {"LoneEscapeIsEscape", "\x1b", true, KeyDecoding::Key, 1, 27, 0x01},
    {"Up", "\x1b[A", false, KeyDecoding::Key, 3, 0xE0, 0x48},
    {"Down", "\x1b[B", false, KeyDecoding::Key, 3, 0xE0, 0x50},
    {"Right", "\x1b[C", false, KeyDecoding::Key, 3, 0xE0, 0x4D},
    {"Left", "\x1b[D", false, KeyDecoding::Key, 3, 0xE0, 0x4B},
    {"ApplicationUp", "\x1bOA", false, KeyDecoding::Key, 3, 0xE0, 0x48},
    {"ControlRight", "\x1b[1;5C", false, KeyDecoding::Key, 6, 0xE0, 0x4D},
    {"HomeCsi", "\x1b[H", false, KeyDecoding::Key, 3, 0xE0, 0x47},
    {"HomeVt", "\x1b[1~", false, KeyDecoding::Key, 4, 0xE0, 0x47},
    {"EndSs3", "\x1bOF", false, KeyDecoding::Key, 3, 0xE0, 0x4F},
    {"EndVt", "\x1b[4~", false, KeyDecoding::Key, 4, 0xE0, 0x4F},
    {"Insert", "\x1b[2~", false, KeyDecoding::Key, 4, 0xE0, 0x52},
    {"Delete", "\x1b[3~", false, KeyDecoding::Key, 4, 0xE0, 0x53},
    {"PageUp", "\x1b[5~", false, KeyDecoding::Key, 4, 0xE0, 0x49},
    {"PageDown", "\x1b[6~", false, KeyDecoding::Key, 4, 0xE0, 0x51},
    {"F1", "\x1bOP", false, KeyDecoding::Key, 3, 0, 0x3B},
    {"F4", "\x1bOS", false, KeyDecoding::Key, 3, 0, 0x3E},
    {"F1Vt", "\x1b[11~", false, KeyDecoding::Key, 5, 0, 0x3B},
    {"F1LinuxConsole", "\x1b[[A", false, KeyDecoding::Key, 4, 0, 0x3B},
    {"F5", "\x1b[15~", false, KeyDecoding::Key, 5, 0, 0x3F},
    {"F6", "\x1b[17~", false, KeyDecoding::Key, 5, 0, 0x40},
    {"F10", "\x1b[21~", false, KeyDecoding::Key, 5, 0, 0x44},
    {"F11", "\x1b[23~", false, KeyDecoding::Key, 5, 0, 0x85},
    {"F12", "\x1b[24~", false, KeyDecoding::Key, 5, 0, 0x86},
    {"CutSequenceWaitsForMore", "\x1b[2", false, KeyDecoding::NeedMore, 0, 0, 0},
    {"CutSequenceIsEscape", "\x1b[2", true, KeyDecoding::Key, 1, 27, 0x01},
    {"UnknownSequenceIsSkipped", "\x1b[99~", false, KeyDecoding::Skipped, 5, 0, 0},
    {"AltLetterIsEscapeFirst", "\x1bx", false, KeyDecoding::Key, 1, 27, 0x01},
    {"TextInCodePage", "\xc3\xa9", false, KeyDecoding::Key, 2, 0x82, 0}, // e acute
    {"TextCutShort", "\xc3", false, KeyDecoding::NeedMore, 0, 0, 0},
    {"TextNotInCodePage", "\xe2\x82\xac", false, KeyDecoding::Skipped, 3, 0, 0}, // euro sign
    {"NothingAtAll", "", false, KeyDecoding::Empty, 0, 0, 0},
};

class KeyDecodingTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyDecodingTest, DecodesTheFirstKey)
{
    const KeyCase& c = GetParam();
    const DecodedKey got =
        DecodeKey(reinterpret_cast<const std::uint8_t*>(c.Bytes.data()), c.Bytes.size(), c.Complete);
    // Stops this case at a wrong kind of result, since the length and key checked below would then
    // only add noise.
    ASSERT_EQ(got.Result, c.Result);
    EXPECT_EQ(got.Used, c.Used);
    if (c.Result == KeyDecoding::Key) {
        EXPECT_EQ(got.Key.Character, c.Character);
        EXPECT_EQ(got.Key.ScanCode, c.ScanCode);
    }
}

// The row's name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(Keys, KeyDecodingTest, ::testing::ValuesIn(KeyCases),
                         [](const auto& named) { return std::string(named.param.Name); });

// Back ends that count what the device asks of them: one that is not
// there, and one that opens as large as it may.
struct BackEndCalls {
    int Opens = 0;
    int Releases = 0;
    int Closes = 0;
    ScreenLimits Limits{0, 0, 0};
};
// The back ends' functions are lambdas without captures, so their counts have to live in globals.
// Nothing sets these back to zero: they are totals for the whole process.
BackEndCalls Absent;
BackEndCalls Present;

ScreenBackEnd CountingBackEnd(bool there)
{
    // Starts as a copy of the in-memory back end, so a function that is not replaced below keeps
    // working as that one does.
    ScreenBackEnd backEnd = MemoryScreenBackEnd;
    if (there) {
        backEnd.Open = [](ScreenDevice& screen, ScreenLimits limits) {
            ++Present.Opens;
            Present.Limits = limits;
            // The size is 3 rows by 4 columns whatever the limits are; these are only recorded,
            // for the test to compare.
            OpenMemoryScreen(screen, 3, 4);
            return true;
        };
        backEnd.Release = [](ScreenDevice&) { ++Present.Releases; };
        backEnd.Close = [](ScreenDevice&) { ++Present.Closes; };
    } else {
        backEnd.Open = [](ScreenDevice&, ScreenLimits) {
            ++Absent.Opens;
            // A refusal sends OpenScreen on to the next back end in the list.
            return false;
        };
        backEnd.Release = [](ScreenDevice&) { ++Absent.Releases; };
    }
    return backEnd;
}

TEST(ScreenOpeningTest, FirstBackEndThereIsOpenedWithTheLimitsAndGivesBackAtExit)
{
    // The device keeps the address of the back end it opened, so these are static and stay valid
    // for as long as the device or the exit hook may use them.
    static const ScreenBackEnd absent = CountingBackEnd(false);
    static const ScreenBackEnd present = CountingBackEnd(true);
    // The order is the order of trial. The third entry must not be reached, because the second one
    // opens.
    static const ScreenBackEnd* const backEnds[] = {&absent, &present, &MemoryScreenBackEnd};
    // OpenScreen does nothing on a screen that is already open, so one left open by an earlier
    // test has to be closed first.
    CloseScreen();
    ScreenDevice& screen = OpenScreen(ScreenOpening{backEnds, ScreenLimits{300, 500, 1}});
    EXPECT_EQ(screen.BackEnd, &present);
    EXPECT_EQ(Absent.Opens, 1);
    EXPECT_EQ(Present.Opens, 1);
    EXPECT_EQ(Present.Limits.RowsMax, 300);
    EXPECT_EQ(Present.Limits.ColumnsMax, 500);
    EXPECT_EQ(screen.Rows, 3);
    OpenScreen(ScreenOpening{backEnds, ScreenLimits{300, 500, 1}}); // open already: nothing more
    EXPECT_EQ(Present.Opens, 1);
    RunExitHook(); // what the host's exit runs
    // Only the back end that opened is asked to give back; the one that refused has nothing to
    // release.
    EXPECT_EQ(Present.Releases, 1);
    EXPECT_EQ(Absent.Releases, 0);
    CloseScreen();
    EXPECT_EQ(Present.Closes, 1);
    // The cleared pointer marks the screen as closed, and the release count stays at 1 when the
    // hook runs again below.
    EXPECT_EQ(Screen.BackEnd, nullptr);
    RunExitHook(); // nothing open: nothing to give back
    EXPECT_EQ(Present.Releases, 1);
}

} // namespace
