// SPDX-License-Identifier: MIT
// WriteToScreen on the in-memory screen, in Os2 mode (the OS/2 video
// services) and in Dos mode (the BIOS video interrupt): both reach the
// same screen, so every case must come out the same on both paths.
#include "tests/support/screen_text.h"
#include "console/console_internal.h"
#include "lifetime/heap.h"
#include "lifetime/startup_state.h"
#include "lifetime/stops.h"
#include "platform/emulation/screen/screen_device.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// Writes text through WriteToScreen and compares the whole screen and the cursor with what a table
// of cases expects. Each case gives a window, the rows already there, the cursor, the text and the
// result; the test puts these into the global window and the in-memory screen, makes one call and
// reads the rows back. The table is run once in each mode with the same expectations, so a
// difference between the two paths shows as a failure in one of them. A separate test checks
// attributes, which the table leaves out.
struct Window {
    std::uint16_t Top, Left, Bottom, Right;
};
// A window's edges are inclusive, so this is the full 25 by 80 screen that SetUp makes.
constexpr Window WholeScreen{0, 0, 24, 79};

// Rows and columns count from 0 on the screen, not from the window's corner. Text is a
// std::string, so its length is passed on as the count and no terminator is looked for.
struct WriteCase {
    const char* Name;
    Window Area;
    std::map<int, std::string> Before; // rows of text on the screen first
    std::uint16_t Row, Column;         // the cursor
    std::string Text;
    std::map<int, std::string> After;  // every row not named is blank
    std::uint16_t EndRow, EndColumn;
};

using testsupport::RowText;

std::string Spaces(int count) { return std::string(static_cast<std::size_t>(count), ' '); }
// The alphabet does not divide evenly into a row of 80, so successive rows differ: the second
// starts with "c" and the third with "e". A row put in the wrong place is therefore noticed.
std::string Letters(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) text += static_cast<char>('a' + i % 26);
    return text;
}

const std::string Line = "Reloads counted: 42\r\n";
// Twenty rows of 80 letters each, for the narrow window.
std::map<int, std::string> FullRows(int first, int last)
{
    std::map<int, std::string> rows;
    // Each row has a letter of its own, "A" for row 0 up to "M" for row 12, so a moved row shows
    // where it came from.
    for (int row = first; row <= last; ++row) rows[row] = std::string(80, static_cast<char>('A' + row));
    return rows;
}
std::map<int, std::string> NarrowAfter()
{
    // Rows 5 to 9, columns 10 to 29, moved up one; "x" was written on row 9
    // first and so moved up to row 8 with it.
    std::map<int, std::string> rows = FullRows(0, 12);
    // Inside the window row 5 now shows row 6's "G", and row 8 shows row 9's "J". The columns to
    // either side keep their own letter, which catches a scroll that is too wide.
    for (int row = 5; row <= 8; ++row) rows[row].replace(10, 20, std::string(20, static_cast<char>('A' + row + 1)));
    rows[8].replace(10, 1, "x");
    rows[9].replace(10, 20, Spaces(20));
    return rows;
}
std::map<int, std::string> NarrowBefore() { return FullRows(0, 12); }

// A carriage return does the whole move to the next row and a line feed does nothing, so "\r\n"
// advances one row. A row that is filled moves the cursor on at once: ten bytes from column 70 end
// at column 0 of the next row. Tab stops lie eight apart from the window's left edge: with that
// edge at 10, a tab at column 17 goes to 18, and the "x" written there leaves the cursor at 19. A
// backspace moves the cursor without passing the window's left edge.
const WriteCase Cases[] = {
    {"LineMidScreen", WholeScreen, {{0, "top"}}, 10, 0, Line, {{0, "top"}, {10, "Reloads counted: 42"}}, 11, 0},
    {"LineAfterTextOnTheRow", WholeScreen, {{5, "abcdefg"}}, 5, 7, Line, {{5, "abcdefgReloads counted: 42"}}, 6, 0},
    {"LineOnBottomRowScrolls", WholeScreen, {{0, "first"}, {1, "second"}, {24, "old"}}, 24, 0, Line,
     {{0, "second"}, {23, "Reloads counted: 42"}}, 24, 0},
    {"LoneLineFeedMovesNothing", WholeScreen, {}, 3, 5, "\n", {}, 3, 5},
    {"LoneCarriageReturnStartsNextRow", WholeScreen, {}, 3, 5, "\r", {}, 4, 0},
    {"CarriageReturnOnBottomRowScrolls", WholeScreen, {{0, "first"}, {1, "second"}}, 24, 5, "\r", {{0, "second"}},
     24, 0},
    {"TenBytesAtColumn70FillTheRow", WholeScreen, {}, 7, 70, "0123456789", {{7, Spaces(70) + "0123456789"}}, 8, 0},
    {"ElevenBytesAtColumn70Wrap", WholeScreen, {}, 7, 70, "0123456789A", {{7, Spaces(70) + "0123456789"}, {8, "A"}},
     8, 1},
    {"WrapOnBottomRowScrolls", WholeScreen, {{0, "first"}, {1, "second"}}, 24, 78, "xyz",
     {{0, "second"}, {23, Spaces(78) + "xy"}, {24, "z"}}, 24, 1},
    {"TabAtColumn0", WholeScreen, {}, 2, 0, "\tx", {{2, Spaces(8) + "x"}}, 2, 9},
    {"TabAtColumn7", WholeScreen, {}, 2, 7, "\tx", {{2, Spaces(8) + "x"}}, 2, 9},
    {"TabAtColumn8", WholeScreen, {}, 2, 8, "\tx", {{2, Spaces(16) + "x"}}, 2, 17},
    {"TabPastTheRightEdge", WholeScreen, {}, 2, 75, "\tx", {{3, "x"}}, 3, 1},
    {"TabCountsFromTheWindowsLeftEdge", Window{0, 10, 24, 79}, {}, 2, 17, "\tx", {{2, Spaces(18) + "x"}}, 2, 19},
    {"BellShowsAsACharacter", WholeScreen, {}, 1, 0, "a\ab", {{1, "a\ab"}}, 1, 3},
    {"EscapeSequenceShowsAsCharacters", WholeScreen, {{0, "keep"}}, 1, 0, "\x1b[2J",
     {{0, "keep"}, {1, "\x1b[2J"}}, 1, 4},
    {"CountZeroWritesNothing", WholeScreen, {{4, "text"}}, 4, 2, "", {{4, "text"}}, 4, 2},
    {"BackspaceMovesBack", WholeScreen, {}, 6, 4, "\bX", {{6, "   X"}}, 6, 4},
    {"BackspaceStaysAtTheLeftEdge", WholeScreen, {}, 6, 0, "\b\bX", {{6, "X"}}, 6, 1},
    {"BackspaceStaysAtANarrowWindowsLeftEdge", Window{0, 10, 24, 29}, {}, 6, 10, "\bX", {{6, Spaces(10) + "X"}}, 6,
     11},
    {"NarrowWindowWrapsAtItsRightEdge", Window{0, 10, 24, 29}, {}, 3, 25, "abcdefgh",
     {{3, Spaces(25) + "abcde"}, {4, Spaces(10) + "fgh"}}, 4, 13},
    {"NarrowWindowScrollsOnlyItsRectangle", Window{5, 10, 9, 29}, NarrowBefore(), 9, 10, "x\r", NarrowAfter(), 9,
     10},
    {"LongTextWrapsRowAfterRow", WholeScreen, {}, 0, 0, Letters(200),
     {{0, Letters(80)}, {1, Letters(200).substr(80, 80)}, {2, Letters(200).substr(160)}}, 2, 40},
};

// The parameter pairs a case with a mode. SetUp makes a new screen for each pair, so no text
// carries over from one to the next.
class WriteToScreenTest : public ::testing::TestWithParam<std::tuple<WriteCase, PlatformKind>> {
protected:
    void SetUp() override
    {
        ChoosePersonality(std::get<1>(GetParam()));
        UseMemoryScreen(25, 80);
        CurrentAttribute = 7;
    }
    void TearDown() override { ChoosePersonality(PlatformKind::Os2); }
};

TEST_P(WriteToScreenTest, LeavesTheScreenAndCursorAsExpected)
{
    const WriteCase& c = std::get<0>(GetParam());
    // The row goes in the high byte and the column in the low: the window from row 5, column 10 to
    // row 9, column 29 becomes 0x050A and 0x091D.
    WindowTopLeft = static_cast<std::uint16_t>((c.Area.Top << 8) | c.Area.Left);
    WindowBottomRight = static_cast<std::uint16_t>((c.Area.Bottom << 8) | c.Area.Right);
    // The earlier text is put straight into the cells, so that the setting up does not rest on the
    // function under test.
    for (const auto& [row, text] : c.Before) {
        for (std::size_t column = 0; column < text.size(); ++column) {
            CellAt(Screen, static_cast<std::uint16_t>(row), static_cast<std::uint16_t>(column)).Character =
                static_cast<std::uint8_t>(text[column]);
        }
    }
    Screen.CursorRow = c.Row;
    Screen.CursorColumn = c.Column;

    WriteToScreen(reinterpret_cast<const std::uint8_t*>(c.Text.data()), static_cast<std::uint16_t>(c.Text.size()));

    for (int row = 0; row < 25; ++row) {
        // A row the case does not name must read as empty, so text that lands on a wrong row fails
        // the test too.
        const auto expected = c.After.find(row);
        EXPECT_EQ(RowText(row), expected == c.After.end() ? "" : expected->second) << "row " << row;
    }
    EXPECT_EQ(Screen.CursorRow, c.EndRow);
    EXPECT_EQ(Screen.CursorColumn, c.EndColumn);
}

// GoogleTest needs a distinct name for each instance. Each case appears once per mode, so the mode
// is added to its name.
std::string CaseName(const ::testing::TestParamInfo<std::tuple<WriteCase, PlatformKind>>& info)
{
    return std::string(std::get<0>(info.param).Name) +
           (std::get<1>(info.param) == PlatformKind::Os2 ? "_Os2" : "_Dos");
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteToScreenTest,
                         ::testing::Combine(::testing::ValuesIn(Cases),
                                            ::testing::Values(PlatformKind::Os2, PlatformKind::Dos)),
                         CaseName);

// Text goes in CurrentAttribute, and so do the blanks a scroll brings in.
TEST(WriteToScreenAttributes, TextAndScrolledInBlanksTakeTheCurrentAttribute)
{
    for (const PlatformKind mode : {PlatformKind::Os2, PlatformKind::Dos}) {
        ChoosePersonality(mode);
        // A new screen for each mode clears away the first round's cells; the check for attribute
        // 0x07 below depends on cells not yet written.
        UseMemoryScreen(25, 80);
        WindowTopLeft = 0;
        WindowBottomRight = (24 << 8) | 79;
        CurrentAttribute = 0x1E;
        // Starting on the bottom row makes the carriage return scroll: "Hi" moves up to row 23,
        // and row 24 is the blank row brought in.
        Screen.CursorRow = 24;
        const std::string text = "Hi\r\n";
        WriteToScreen(reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<std::uint16_t>(text.size()));
        EXPECT_EQ(CellAt(Screen, 23, 0).Attribute, 0x1E);
        EXPECT_EQ(CellAt(Screen, 23, 1).Attribute, 0x1E);
        // This cell came up from row 24 with the scroll and kept the attribute it had, so the
        // current one goes to the text and the new blanks but not to the rest of a moved row.
        EXPECT_EQ(CellAt(Screen, 23, 2).Attribute, 0x07); // never written
        for (std::uint16_t column = 0; column < 80; ++column) {
            EXPECT_EQ(CellAt(Screen, 24, column).Character, ' ');
            EXPECT_EQ(CellAt(Screen, 24, column).Attribute, 0x1E) << "column " << column;
        }
    }
    // This test has no fixture to clean up after it, so it puts back the globals it changed.
    ChoosePersonality(PlatformKind::Os2);
    CurrentAttribute = 7;
}

} // namespace
