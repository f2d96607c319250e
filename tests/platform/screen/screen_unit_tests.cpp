// SPDX-License-Identifier: MIT
// The screen device's pieces in-process: the code page, key decoding, the
// cursor report parser and the services on the in-memory screen.
#include "tests/support/screen_text.h"
#include "platform/linux/exit_hook.h"
#include "platform/linux/screen/services/screen_services.h"
#include "platform/linux/screen/screen_code_page.h"
#include "platform/linux/screen/screen_device.h"
#include "platform/linux/screen/screen_keys.h"
#include "platform/linux/screen/terminal/screen_terminal.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

// Compares the screen device's parts with expected values in one process. Tables of raw bytes go
// through the glyph encoder, the key decoder and the cursor report parser; the later tests call
// the video, keyboard and BIOS services and read the result back from the global Screen. The
// service tests start from a new in-memory screen, since Screen outlives a single test. The last
// test puts in back ends that count their calls, and closes the screen first because opening an
// open one does nothing. The encoder here works out the expected UTF-8 without EncodeGlyph.
std::string Utf8(std::uint32_t point)
{
    std::string out;
    if (point < 0x80) {
        out += static_cast<char>(point);
    } else if (point < 0x800) {
        // Five high bits, then the six low ones: U+00E9 gives 0xC0 | 3 = 0xC3 and 0x80 | 0x29 =
        // 0xA9.
        out += static_cast<char>(0xC0 | (point >> 6));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else {
        // Four, six and six bits, with room for points up to U+FFFF: U+20AC gives 0xE2, 0x82,
        // 0xAC.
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
        // The two-character prefix is cut off before the hex digits are read; the byte field needs
        // no cut, as stoul in base 16 accepts a leading 0x.
        const auto point = static_cast<std::uint32_t>(std::stoul(pointText.substr(2), nullptr, 16));
        char out[GlyphBytesMax];
        const std::size_t length = EncodeGlyph(byte, out);
        EXPECT_EQ(std::string(out, length), Utf8(point)) << "byte " << byteText;
        ++rows;
    }
    // The loop compares only the rows it finds, so without this count an empty or shortened table
    // would pass.
    EXPECT_EQ(rows, 256);
    // Nothing the screen shows is a control character of the terminal.
    for (int byte = 0; byte < 256; ++byte) {
        // Ruled out are 0x00 to 0x1F, 0x7F and 0x80 to 0x9F, so the bytes below 0x20 must have
        // printable glyphs too.
        const std::uint32_t point = GlyphCodePoint(static_cast<std::uint8_t>(byte));
        EXPECT_TRUE(point >= 0x20 && point != 0x7F && !(point >= 0x80 && point < 0xA0)) << byte;
    }
}

// One input for DecodeKey and what must come out. Name becomes part of the test's name, so it must
// be unique and hold only letters, digits or underscores.
struct KeyCase {
    const char* Name;
    std::string Bytes;
    // Tells the decoder not to wait for more bytes: a lone ESC is NeedMore when false and the
    // Escape key when true.
    bool Complete;
    KeyDecoding Result;
    // Bytes the decoder consumes: 1 of the 2 in "7x", the whole sequence when it is skipped, 0 for
    // NeedMore and Empty.
    std::size_t Used;
    // Compared only when Result is Key. Cursor and editing keys carry 0xE0 as the character,
    // function keys 0; text beyond ASCII has scan code 0.
    std::uint8_t Character, ScanCode;
};

// A \x escape takes in every hex digit that follows it, so a case for ESC and then a letter from a
// to f needs two adjacent literals, "\x1b" "a". The cases here follow ESC with '[', 'O' or 'x',
// which end the escape.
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
    // Stops here on a mismatch, since the other fields mean something different for each result.
    ASSERT_EQ(got.Result, c.Result);
    EXPECT_EQ(got.Used, c.Used);
    if (c.Result == KeyDecoding::Key) {
        EXPECT_EQ(got.Key.Character, c.Character);
        EXPECT_EQ(got.Key.ScanCode, c.ScanCode);
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyDecodingTest, ::testing::ValuesIn(KeyCases),
                         [](const auto& named) { return std::string(named.param.Name); });

// One input for FindCursorReport. Start counts in both outcomes: with a report it is the report's
// first byte, without one it is where bytes that may still become a report begin, or the length of
// the input when there are none.
struct ReportCase {
    const char* Name;
    std::string Bytes;
    bool Found;
    // End is one past the final R, so "\x1b[12;40R" runs from 0 to 8. It is not compared when
    // nothing is found.
    std::size_t Start, End;
    unsigned Row, Column;
};

// In the second case two letters and a three-byte arrow key come first, so the report starts at 5
// and its six bytes end at 11. "\x1b[5R" is finished but has no column, so nothing is pending and
// Start is its length, 4.
const ReportCase ReportCases[] = {
    {"Alone", "\x1b[12;40R", true, 0, 8, 12, 40},
    {"AfterTypedKeys", "ab\x1b[A\x1b[3;1R", true, 5, 11, 3, 1},
    {"BeforeTypedKeys", "\x1b[3;1Rxy", true, 0, 6, 3, 1},
    {"StillArriving", "q\x1b[3;", false, 1, 5, 0, 0},
    {"EscapeAtTheEnd", "q\x1b", false, 1, 2, 0, 0},
    {"ShiftF3IsNotCutShort", "\x1b[1;2", false, 0, 5, 0, 0},
    {"OnlyKeys", "\x1b[Axyz", false, 6, 6, 0, 0},
    {"NoColumn", "\x1b[5R", false, 4, 4, 0, 0},
};

class CursorReportTest : public ::testing::TestWithParam<ReportCase> {};

TEST_P(CursorReportTest, FindsTheReportAndWhatMayStillBeArriving)
{
    const ReportCase& c = GetParam();
    const CursorReport got =
        FindCursorReport(reinterpret_cast<const std::uint8_t*>(c.Bytes.data()), c.Bytes.size());
    EXPECT_EQ(got.Found, c.Found);
    EXPECT_EQ(got.Start, c.Start);
    if (c.Found) {
        EXPECT_EQ(got.End, c.End);
        EXPECT_EQ(got.Row, c.Row);
        EXPECT_EQ(got.Column, c.Column);
    }
}

INSTANTIATE_TEST_SUITE_P(Reports, CursorReportTest, ::testing::ValuesIn(ReportCases),
                         [](const auto& named) { return std::string(named.param.Name); });

using testsupport::RowText;

class MemoryScreenTest : public ::testing::Test {
protected:
    // Rows come first, then columns; the expected texts and edge checks below depend on 5 by 10.
    void SetUp() override { UseMemoryScreen(5, 10); }
};

TEST_F(MemoryScreenTest, RunGoesOnAtTheNextRowAndStopsAtTheScreensEnd)
{
    const std::uint8_t attribute = 0x1E;
    // Row 0, column 6 leaves four cells, so "abcd" ends the row and "efgh" goes on at row 1,
    // column 0.
    EXPECT_EQ(HostVioWrtCharStrAtt("abcdefgh", 8, 0, 6, &attribute, 0), 0);
    EXPECT_EQ(RowText(0), "      abcd");
    // RowText leaves off trailing blanks, so six empty cells are not in the expected text.
    EXPECT_EQ(RowText(1), "efgh");
    EXPECT_EQ(CellAt(Screen, 1, 3).Attribute, 0x1E);
    // The first cell after the run keeps the attribute of the fresh screen.
    EXPECT_EQ(CellAt(Screen, 1, 4).Attribute, 0x07);
    // Only five of the ten characters fit after column 5 of the last row; the rest are dropped and
    // the call still returns 0.
    EXPECT_EQ(HostVioWrtCharStrAtt("0123456789", 10, 4, 5, &attribute, 0), 0);
    EXPECT_EQ(RowText(4), "     01234");
    EXPECT_EQ(Screen.CursorRow, 0); // writing never moves the cursor
    EXPECT_EQ(Screen.CursorColumn, 0);
    // Row 5 and column 10 are the first ones off the screen; a start there is an error, unlike a
    // run that merely reaches the end.
    EXPECT_NE(HostVioWrtCharStrAtt("x", 1, 5, 0, &attribute, 0), 0);
    EXPECT_NE(HostVioWrtCharStrAtt("x", 1, 0, 10, &attribute, 0), 0);
}

TEST_F(MemoryScreenTest, CursorIsPlacedOnlyOnTheScreen)
{
    // Row 9 is off this screen, so a call that left the variable alone would be noticed.
    std::uint16_t row = 9, column = 9;
    EXPECT_EQ(HostVioSetCurPos(4, 9, 0), 0);
    HostVioGetCurPos(&row, &column, 0);
    EXPECT_EQ(row, 4);
    EXPECT_EQ(column, 9);
    EXPECT_NE(HostVioSetCurPos(5, 0, 0), 0);
    EXPECT_NE(HostVioSetCurPos(0, 10, 0), 0);
    // Both refused placements must have left the cursor at 4, 9.
    HostVioGetCurPos(&row, &column, 0);
    EXPECT_EQ(row, 4);
    EXPECT_EQ(column, 9);
}

TEST_F(MemoryScreenTest, ScrollMovesTheRectangleAndFillsWithTheCell)
{
    const std::uint8_t attribute = 7;
    for (std::uint16_t row = 0; row < 5; ++row) {
        const std::string text(10, static_cast<char>('A' + row));
        HostVioWrtCharStrAtt(text.c_str(), 10, row, 0, &attribute, 0);
    }
    // A cell is the character, then its attribute.
    const std::uint8_t fill[2] = {'.', 0x1E};
    // Rows 1 to 3 from column 2 move up by one: row 1 takes the C cells of row 2, row 3 gets the
    // fill, and columns 0 and 1 keep their letters.
    EXPECT_EQ(HostVioScrollUp(1, 2, 3, 0xFFFF, 1, fill, 0), 0); // right edge clipped to the screen
    EXPECT_EQ(RowText(0), "AAAAAAAAAA");
    EXPECT_EQ(RowText(1), "BBCCCCCCCC");
    EXPECT_EQ(RowText(2), "CCDDDDDDDD");
    EXPECT_EQ(RowText(3), "DD........");
    EXPECT_EQ(RowText(4), "EEEEEEEEEE");
    EXPECT_EQ(CellAt(Screen, 3, 2).Attribute, 0x1E);
    // The BIOS blanks the whole window for a count of 0.
    Registers r;
    r.Eax = FunctionRegister(VideoFunction::ScrollUp);
    // BH holds the attribute for the blanks, CX the top left corner 0, 0 and DX the bottom right
    // one, 0x0409 being row 4, column 9.
    r.Ebx = 0x0700;
    r.Ecx = 0x0000;
    r.Edx = 0x0409;
    HostVideoInterrupt(r);
    for (int row = 0; row < 5; ++row) EXPECT_EQ(RowText(row), "");
}

TEST_F(MemoryScreenTest, BiosReportsTheModeAndWritesWithOrWithoutMovingTheCursor)
{
    UseMemoryScreen(25, 80);
    Registers mode;
    mode.Eax = FunctionRegister(VideoFunction::GetVideoMode);
    HostVideoInterrupt(mode);
    EXPECT_EQ(LowByte(mode.Eax), 3);
    EXPECT_EQ(HighByte(mode.Eax), 80);
    UseMemoryScreen(25, 40);
    // The call returned its answer in Eax, so the function number must be set again.
    mode.Eax = FunctionRegister(VideoFunction::GetVideoMode);
    HostVideoInterrupt(mode);
    EXPECT_EQ(LowByte(mode.Eax), 1);
    EXPECT_EQ(HighByte(mode.Eax), 40);

    const char* text = "Hello";
    // Write mode 0 leaves the cursor where it was, 1 puts it after the text.
    for (const int writeMode : {0, 1}) {
        Registers r;
        r.Eax = FunctionRegister(VideoFunction::WriteString, static_cast<std::uint8_t>(writeMode));
        r.Ebx = 0x0007;
        r.Ecx = 5;
        // DH is the row and DL the column: 0x0203 for mode 0 and 0x0303 for mode 1, so the second
        // text cannot hide a failed first one.
        r.Edx = static_cast<std::uintptr_t>((2 + writeMode) << 8 | 3);
        r.Ebp = reinterpret_cast<std::uintptr_t>(text);
        HostVideoInterrupt(r);
        Registers cursor;
        cursor.Eax = FunctionRegister(VideoFunction::GetCursorPosition);
        HostVideoInterrupt(cursor);
        EXPECT_EQ(RowText(2 + writeMode), "   Hello");
        EXPECT_EQ(HighByte(cursor.Edx), writeMode == 0 ? 0 : 3);
        // In mode 1 the text starts at column 3 and is five long, so the cursor ends at 8.
        EXPECT_EQ(LowByte(cursor.Edx), writeMode == 0 ? 0 : 8);
    }
}

TEST_F(MemoryScreenTest, KeyboardServicesGiveQueuedKeysThenEnter)
{
    // The same key twice, because the two services take from one queue and report it differently.
    QueueMemoryKey(ScreenKey{0xE0, 0x48});
    QueueMemoryKey(ScreenKey{0xE0, 0x48});
    QueueMemoryKey(ScreenKey{'z', 0x2C});
    KeyInfo key{};
    HostKbdCharIn(&key, 0, 0);
    EXPECT_EQ(key.Character, 0xE0); // OS/2 tells the grey keys apart
    EXPECT_EQ(key.ScanCode, 0x48);
    Registers r;
    r.Eax = FunctionRegister(KeyboardFunction::ReadKey);
    HostKeyboardInterrupt(r);
    // The scan code stays in the high byte, while 0xE0 in the low byte becomes 0.
    EXPECT_EQ(LowWord(r.Eax), 0x4800); // the basic BIOS function does not
    HostKbdCharIn(&key, 1, 0);
    EXPECT_EQ(key.Character, 'z');
    HostKbdCharIn(&key, 1, 0); // no wait, no key
    EXPECT_EQ(key.Status, 0);
    HostKbdCharIn(&key, 0, 0); // waiting, no key: Enter
    EXPECT_EQ(key.Character, 13);
}

// Back ends that count what the device asks of them: one that is not
// there, and one that opens as large as it may.
struct BackEndCalls {
    int Opens = 0;
    int Releases = 0;
    int Closes = 0;
    ScreenLimits Limits{0, 0, 0};
};
// The counting functions capture nothing and reach these two as globals; the counts are not reset
// between uses.
BackEndCalls Absent;
BackEndCalls Present;

ScreenBackEnd CountingBackEnd(bool there)
{
    // Starting from the memory back end keeps the operations that are not replaced below working.
    ScreenBackEnd backEnd = MemoryScreenBackEnd;
    if (there) {
        backEnd.Open = [](ScreenDevice& screen, ScreenLimits limits) {
            ++Present.Opens;
            Present.Limits = limits;
            // Opens 3 by 4 whatever the limits are, which is how the test knows the rows came from
            // here.
            OpenMemoryScreen(screen, 3, 4);
            return true;
        };
        backEnd.Release = [](ScreenDevice&) { ++Present.Releases; };
        backEnd.Close = [](ScreenDevice&) { ++Present.Closes; };
    } else {
        backEnd.Open = [](ScreenDevice&, ScreenLimits) {
            ++Absent.Opens;
            // A false return sends OpenScreen on to the next back end in the list.
            return false;
        };
        backEnd.Release = [](ScreenDevice&) { ++Absent.Releases; };
    }
    return backEnd;
}

TEST(ScreenOpeningTest, FirstBackEndThereIsOpenedWithTheLimitsAndGivesBackAtExit)
{
    // Static, as the device keeps a pointer to the back end it opened.
    static const ScreenBackEnd absent = CountingBackEnd(false);
    static const ScreenBackEnd present = CountingBackEnd(true);
    static const ScreenBackEnd* const backEnds[] = {&absent, &present, &MemoryScreenBackEnd};
    // A memory screen from an earlier test may still be open, and OpenScreen would then try none
    // of the list.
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
    EXPECT_EQ(Present.Releases, 1);
    EXPECT_EQ(Absent.Releases, 0);
    // The exit hook released the back end but left it open, so closing still reaches it.
    CloseScreen();
    EXPECT_EQ(Present.Closes, 1);
    EXPECT_EQ(Screen.BackEnd, nullptr);
    RunExitHook(); // nothing open: nothing to give back
    EXPECT_EQ(Present.Releases, 1);
}

} // namespace
