// SPDX-License-Identifier: MIT
// The terminal back end's parser of cursor position reports, in-process.
#include "platform/linux/screen/terminal/screen_terminal.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs fixed byte strings through FindCursorReport and checks which bytes it takes as a cursor
// position report. Start and End are offsets into the input, End one past the last byte: after
// "ab" and ESC [A, the report ESC [3;1R covers 5 up to 11. Without a report, Start is where an
// unfinished sequence begins, or the input's length when nothing is pending.
struct ReportCase {
    const char* Name;
    std::string Bytes;
    bool Found;
    std::size_t Start, End;
    unsigned Row, Column;
};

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
    // End, Row and Column are compared for a found report alone, so their values in the other rows
    // go unchecked.
    if (c.Found) {
        EXPECT_EQ(got.End, c.End);
        EXPECT_EQ(got.Row, c.Row);
        EXPECT_EQ(got.Column, c.Column);
    }
}

INSTANTIATE_TEST_SUITE_P(Reports, CursorReportTest, ::testing::ValuesIn(ReportCases),
                         [](const auto& named) { return std::string(named.param.Name); });

} // namespace
