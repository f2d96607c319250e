// SPDX-License-Identifier: MIT
// The counter's line on the DOS screen under DOSBox (PROBE.COM prepares the
// screen and dumps it afterwards) and on a terminal with countl-dos (tmux):
// the same text, attributes and cursor on a cleared screen, on the bottom
// row, which scrolls, and with a wrap at the right edge.
#include "tests/platform/realmode/dosbox_session.h"
#include "tests/platform/realmode/screen_grid.h"
#include "tests/platform/realmode/side_by_side.h"
#include "tests/support/test_support.h"
#include "tests/support/tmux_session.h"

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

using namespace dostest;

namespace {

// Plays each row of ScreenCases on both sides and compares the two screens row by row. The DOS
// side runs the whole table in one DOSBox launch, whose batch prepares the screen, runs the
// program and dumps the screen to a file for each case. After that launch each case gets a tmux
// session of its own, prepared by PrepareTerminal with escape sequences. Both results become a
// ScreenGrid, so one set of comparisons serves for text, attributes and cursor.
struct ScreenCase {
    const char* Name;
    bool Filled; // every row filled with its letter in attribute 1Eh, else cleared
    int Row;
    int Column;
};

const std::vector<ScreenCase> ScreenCases = {
    {"cleared screen", false, 12, 0},
    {"bottom row scrolls", true, 24, 0},
    {"wrap at the right edge", true, 10, 70},
};

// Right for 0 to 99 only: 7 gives "07", and 100 would give a character past '9' in the tens place.
// The fixed width lets row and column stand in PROBE.COM's argument without a separator.
std::string TwoDigits(int value) { return std::string(1, char('0' + value / 10)) + char('0' + value % 10); }

// The terminal's preparation: the same screen as PROBE.COM's.
std::string PrepareTerminal(const ScreenCase& test)
{
    std::string script = "printf '\\033[0m\\033[2J'\n";
    if (test.Filled) {
        for (int row = 0; row < ScreenGrid::Rows; ++row) {
            // Each row is placed by its own cursor address, counted from 1, and no line end is
            // printed, so filling the bottom row does not scroll the screen. 93;44 is bright
            // yellow on blue, the terminal's form of attribute 1Eh.
            script += "printf '\\033[" + std::to_string(row + 1) + ";1H\\033[0;93;44m" +
                      std::string(ScreenGrid::Columns, char('A' + row)) + "\\033[0m'\n";
        }
    }
    // The cursor goes to its place last, since the filling moves it. Row 24, column 0 becomes ESC
    // [25;1H.
    script += "printf '\\033[" + std::to_string(test.Row + 1) + ";" + std::to_string(test.Column + 1) + "H'\n";
    return script;
}

class DosScreen : public ::testing::TestWithParam<DosProgram> {};

TEST_P(DosScreen, TheCountersLineLooksTheSameOnDosAndOnTheTerminal)
{
    const DosProgram& program = GetParam();
    const std::string reason = DosUnavailable();
    if (!reason.empty()) GTEST_SKIP() << reason;
    if (!testsupport::FileExists("/usr/bin/tmux")) GTEST_SKIP() << "tmux is not installed (Debian package tmux)";
    testsupport::ScratchDirectory scratch;
    const std::string c = scratch / "c";
    testsupport::CommandOutput("mkdir -p '" + c + "'");
    PutProgram(program, c);
    testsupport::CommandOutput("cp '" + ProbeTool() + "' '" + c + "/PROBE.COM'");
    std::string batch;
    for (std::size_t i = 0; i < ScreenCases.size(); ++i) {
        const ScreenCase& test = ScreenCases[i];
        const std::string dir = "S" + std::to_string(i + 1);
        testsupport::CommandOutput("mkdir -p '" + c + "/" + dir + "'");
        testsupport::WriteFile(c + "/" + dir + "/COUNTL.CFG", "41\r\n");
        // The third case gives PROBE.COM the argument PF1070: filled, row 10, column 70. The dump
        // has to follow the program at once, before the next case prepares the screen anew.
        // SCREEN.DAT lands in the case's own directory because the batch is still in it.
        batch += "cd " + dir + "\nC:\\PROBE.COM P" + (test.Filled ? "F" : "C") + TwoDigits(test.Row) +
                 TwoDigits(test.Column) + "\nC:\\" + program.Name + " > OUT.TXT\nC:\\PROBE.COM DSCREEN.DAT\ncd \\\n";
    }
    std::string log;
    ASSERT_TRUE(RunDosBox({c, batch, ""}, log)) << log;

    for (std::size_t i = 0; i < ScreenCases.size(); ++i) {
        const ScreenCase& test = ScreenCases[i];
        SCOPED_TRACE(test.Name);
        const std::string dir = c + "/S" + std::to_string(i + 1);
        const ScreenGrid dos = GridFromDump(testsupport::ReadFile(dir + "/SCREEN.DAT"));

        testsupport::ScratchDirectory linux;
        testsupport::WriteFile(linux / "COUNTL.CFG", "41\r\n");
        // The pane has the grid's own size, so the bottom row and the right edge lie where they do
        // on the DOS screen.
        testsupport::TmuxSession session("dos-screen", ScreenGrid::Columns, ScreenGrid::Rows, linux.Path(),
                                         PrepareTerminal(test) + "'" + testsupport::BuiltProgram("countl-dos") + "'\n");
        ASSERT_TRUE(session.WaitUntilDone());
        const ScreenGrid terminal = GridFromPane(session.LinesWithColours(), session.CursorY(), session.CursorX());

        EXPECT_EQ(dos.CursorRow, terminal.CursorRow);
        EXPECT_EQ(dos.CursorColumn, terminal.CursorColumn);
        for (int row = 0; row < ScreenGrid::Rows; ++row) {
            EXPECT_EQ(dos.Text[row], terminal.Text[row]) << "row " << row;
            EXPECT_EQ(dos.Attributes[row], terminal.Attributes[row]) << "row " << row;
        }
        // The stored 41 has become 42, which shows that the DOS program ran its count in this
        // directory.
        EXPECT_EQ(CounterBytes(dir), "42\r\n");
        std::cout << "| " << test.Name << " | cursor " << dos.CursorRow << "," << dos.CursorColumn << " | cursor "
                  << terminal.CursorRow << "," << terminal.CursorColumn << " |\n";
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, DosScreen, ::testing::ValuesIn(DosPrograms()),
                         [](const ::testing::TestParamInfo<DosProgram>& parameter) {
                             return ProgramLabel(parameter.param);
                         });

} // namespace
