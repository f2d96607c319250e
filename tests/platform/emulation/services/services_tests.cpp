// SPDX-License-Identifier: MIT
// The OS/2 Vio and Kbd services and the BIOS video and keyboard interrupts
// in-process, on the in-memory screen.
#include "platform/emulation/screen/screen_device.h"
#include "platform/emulation/services/screen_services.h"
#include "tests/support/screen_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using testsupport::RowText;

// Calls the text, cursor, scroll and keyboard services directly and reads the result back from the
// global Screen, as row text without trailing blanks or as single cells. The set-up gives every
// test a new screen of 5 rows and 10 columns, so the valid positions run from 0,0 to 4,9. The Vio
// calls return 0 when done and another value when refused; the BIOS calls take and answer in
// registers. Keys are queued first and then drawn from one queue by both keyboard interfaces.
class MemoryScreenTest : public ::testing::Test {
protected:
    void SetUp() override { UseMemoryScreen(5, 10); }
};

TEST_F(MemoryScreenTest, RunGoesOnAtTheNextRowAndStopsAtTheScreensEnd)
{
    const std::uint8_t attribute = 0x1E;
    // From column 6 only four cells are left in the row, so "abcd" ends row 0 and "efgh" takes
    // columns 0 to 3 of row 1. Column 4 there keeps its old attribute.
    EXPECT_EQ(HostVioWrtCharStrAtt("abcdefgh", 8, 0, 6, &attribute, 0), 0);
    EXPECT_EQ(RowText(0), "      abcd");
    EXPECT_EQ(RowText(1), "efgh");
    EXPECT_EQ(CellAt(Screen, 1, 3).Attribute, 0x1E);
    EXPECT_EQ(CellAt(Screen, 1, 4).Attribute, 0x07);
    // Five cells are left before the end of the screen: the rest of the text is dropped and the
    // call still succeeds.
    EXPECT_EQ(HostVioWrtCharStrAtt("0123456789", 10, 4, 5, &attribute, 0), 0);
    EXPECT_EQ(RowText(4), "     01234");
    EXPECT_EQ(Screen.CursorRow, 0); // writing never moves the cursor
    EXPECT_EQ(Screen.CursorColumn, 0);
    EXPECT_NE(HostVioWrtCharStrAtt("x", 1, 5, 0, &attribute, 0), 0);
    EXPECT_NE(HostVioWrtCharStrAtt("x", 1, 0, 10, &attribute, 0), 0);
}

TEST_F(MemoryScreenTest, CursorIsPlacedOnlyOnTheScreen)
{
    std::uint16_t row = 9, column = 9;
    EXPECT_EQ(HostVioSetCurPos(4, 9, 0), 0);
    HostVioGetCurPos(&row, &column, 0);
    EXPECT_EQ(row, 4);
    EXPECT_EQ(column, 9);
    // Each refused call is one past the edge, in row or in column, and must leave the cursor at
    // 4,9.
    EXPECT_NE(HostVioSetCurPos(5, 0, 0), 0);
    EXPECT_NE(HostVioSetCurPos(0, 10, 0), 0);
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
    const std::uint8_t fill[2] = {'.', 0x1E};
    // The rectangle is rows 1 to 3 from column 2 on, moved up by one. Row 1 takes the C cells of
    // row 2, row 3 gets the fill, and columns 0 and 1 keep their letters.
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
    // BH holds the attribute for the blanked cells, CX the top left corner 0,0, and DX the bottom
    // right, 0x0409 for row 4, column 9.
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
    // The answer came back in the same register, so the function number must be loaded again.
    mode.Eax = FunctionRegister(VideoFunction::GetVideoMode);
    HostVideoInterrupt(mode);
    EXPECT_EQ(LowByte(mode.Eax), 1);
    EXPECT_EQ(HighByte(mode.Eax), 40);

    const char* text = "Hello";
    for (const int writeMode : {0, 1}) {
        Registers r;
        r.Eax = FunctionRegister(VideoFunction::WriteString, static_cast<std::uint8_t>(writeMode));
        r.Ebx = 0x0007;
        r.Ecx = 5;
        // DH is the row and DL the column: 0x0203 in the first round, 0x0303 in the second.
        r.Edx = static_cast<std::uintptr_t>((2 + writeMode) << 8 | 3);
        r.Ebp = reinterpret_cast<std::uintptr_t>(text);
        HostVideoInterrupt(r);
        Registers cursor;
        cursor.Eax = FunctionRegister(VideoFunction::GetCursorPosition);
        HostVideoInterrupt(cursor);
        EXPECT_EQ(RowText(2 + writeMode), "   Hello");
        EXPECT_EQ(HighByte(cursor.Edx), writeMode == 0 ? 0 : 3);
        // Write mode 1 leaves the cursor behind the text, at column 3 + 5 = 8; mode 0 leaves it at
        // 0,0.
        EXPECT_EQ(LowByte(cursor.Edx), writeMode == 0 ? 0 : 8);
    }
}

TEST_F(MemoryScreenTest, KeyboardServicesGiveQueuedKeysThenEnter)
{
    // The same key is queued twice so that each interface reads it once.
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
    EXPECT_EQ(LowWord(r.Eax), 0x4800); // the basic BIOS function does not
    HostKbdCharIn(&key, 1, 0);
    EXPECT_EQ(key.Character, 'z');
    HostKbdCharIn(&key, 1, 0); // no wait, no key
    EXPECT_EQ(key.Status, 0);
    HostKbdCharIn(&key, 0, 0); // waiting, no key: Enter
    EXPECT_EQ(key.Character, 13);
}

} // namespace
