// SPDX-License-Identifier: MIT
// The counter's line on a real terminal (tmux on a pseudo-terminal), with
// the counter itself in each personality: the OS/2 video services, and the
// BIOS with the screen rows read from the low-memory page; drawn where the
// terminal's cursor is when the run does not know the cursor's place, and
// across a pane wider than a console window.
#include "tests/support/tmux_session.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using testsupport::BuiltProgram;
using testsupport::ReadFile;
using testsupport::ScratchDirectory;
using testsupport::ShellQuote;
using testsupport::TmuxSession;

using testsupport::Prelude;

class CounterScreenTest : public ::testing::TestWithParam<const char*> {
protected:
    std::string Name() const { return testsupport::TestSessionName(); }
    // Runs the counter with standard output and error in files, and the
    // terminal's mode noted before and after.
    std::string Run() const
    {
        return "stty -g >mode-before\n" + ShellQuote(BuiltProgram(GetParam())) +
               " >out 2>err; echo $? >rc\nstty -g >mode-after\n";
    }
    void ExpectCleanRun(int exitCode, const std::string& out)
    {
        EXPECT_EQ(ReadFile(Dir / "rc"), std::to_string(exitCode) + "\n");
        EXPECT_EQ(ReadFile(Dir / "out"), out);
        EXPECT_EQ(ReadFile(Dir / "err"), "");
        EXPECT_EQ(ReadFile(Dir / "mode-after"), ReadFile(Dir / "mode-before"));
    }
    ScratchDirectory Dir;
};

TEST_P(CounterScreenTest, LineAppearsAtTheCursorAndTheCursorEndsOnTheNextRow)
{
    testsupport::WriteFile(Dir / "countl.cfg", "41\r\n");
    TmuxSession tmux(Name(), 80, 24, Dir.Path(), Prelude(3) + "printf 'x='\n" + Run());
    ASSERT_TRUE(tmux.WaitUntilDone());
    const auto lines = tmux.Lines();
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[2], "before 2");
    EXPECT_EQ(lines[3], "x=Reloads counted: 42");
    EXPECT_EQ(lines[4], "");
    EXPECT_EQ(tmux.CursorX(), 0);
    EXPECT_EQ(tmux.CursorY(), 4);
    // Standard output was redirected: it got nothing of the line.
    ExpectCleanRun(0, "");
    EXPECT_EQ(ReadFile(Dir / "countl.cfg"), "42\r\n");
}

TEST_P(CounterScreenTest, OnTheBottomRowTheScreenScrollsByOneLine)
{
    // 30 rows, not the PC's 25: the BIOS personalities learn them from the
    // low-memory page.
    TmuxSession tmux(Name(), 80, 30, Dir.Path(), Prelude(29) + Run());
    ASSERT_TRUE(tmux.WaitUntilDone());
    const auto lines = tmux.Lines();
    ASSERT_EQ(lines.size(), 30u);
    EXPECT_EQ(lines[0], "before 1");
    EXPECT_EQ(lines[27], "before 28");
    EXPECT_EQ(lines[28], "Reloads counted: 1");
    EXPECT_EQ(lines[29], "");
    EXPECT_EQ(tmux.CursorX(), 0);
    EXPECT_EQ(tmux.CursorY(), 29);
    ExpectCleanRun(0, "");
    // The new line is blank in the terminal's own colours, like the rest.
    const std::string screen = tmux.LinesWithColours();
    EXPECT_EQ(screen.find("\x1b[4"), std::string::npos) << screen;
}

TEST_P(CounterScreenTest, RunTimeErrorReportGoesToStandardOutputNotTheScreen)
{
    testsupport::WriteFile(Dir / "countl.cfg", "forty\r\n");
    TmuxSession tmux(Name(), 80, 24, Dir.Path(), Prelude(1) + Run());
    ASSERT_TRUE(tmux.WaitUntilDone());
    const auto lines = tmux.Lines();
    EXPECT_EQ(lines[0], "before 0");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(tmux.CursorY(), 1);
    EXPECT_EQ(ReadFile(Dir / "rc"), "106\n");
    EXPECT_EQ(ReadFile(Dir / "out").rfind("Runtime error 106 at 0x", 0), 0u) << ReadFile(Dir / "out");
    EXPECT_EQ(ReadFile(Dir / "mode-after"), ReadFile(Dir / "mode-before"));
}

// A terminal narrower than the BIOS's 40-column screen wraps the line where
// its own right edge is, as with the OS/2 services, which know its width.
TEST_P(CounterScreenTest, NarrowTerminalWrapsTheLineAtItsOwnEdge)
{
    TmuxSession tmux(Name(), 30, 24, Dir.Path(), "clear\necho one\nprintf '%024d' 0\n" + Run() + "echo end\n");
    ASSERT_TRUE(tmux.WaitUntilDone());
    const auto lines = tmux.Lines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "one");
    EXPECT_EQ(lines[1], std::string(24, '0') + "Reload");
    EXPECT_EQ(lines[2], "s counted: 1");
    EXPECT_EQ(lines[3], "end");
    ExpectCleanRun(0, "");
}

INSTANTIATE_TEST_SUITE_P(Personalities, CounterScreenTest, ::testing::Values("countl", "countl-dos", "countl-dpmi"),
                         [](const auto& named) {
                             std::string name = named.param;
                             return name == "countl" ? std::string("Os2") : name.substr(7);
                         });

// The screen probe, which tells the terminal's size as the OS/2 services see it.
std::string Probe() { return ShellQuote(BuiltProgram("screen-probe-os2")); }

class TerminalTest : public ::testing::Test {
protected:
    std::string Name() const { return testsupport::TestSessionName(); }
    ScratchDirectory Dir;
};

// Without knowing where the cursor is (here: a run in the background,
// which asks nothing), the line goes where the terminal's cursor is, with
// the terminal's own line ends: right after the text before it.
TEST_F(TerminalTest, BackgroundRunDrawsWhereTheCursorIs)
{
    TmuxSession tmux(Name(), 80, 24, Dir.Path(),
                     "set -m\nclear\necho one\n" + ShellQuote(BuiltProgram("countl")) + " & wait\necho two\n");
    ASSERT_TRUE(tmux.WaitUntilDone());
    const auto lines = tmux.Lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "one");
    EXPECT_EQ(lines[1], "Reloads counted: 1");
    EXPECT_EQ(ReadFile(Dir / "countl.cfg"), "1\r\n");
}

// A 300-column pane. The OS/2 services report its real size; no console
// window reaches beyond 256 columns, so the line is drawn at the terminal's
// own cursor and goes on to the terminal's right edge, wherever the cursor
// stands, before or beyond column 256.
TEST_F(TerminalTest, WidePaneOs2DrawsTheWholeLineAtTheRealCursor)
{
    const std::string countl = ShellQuote(BuiltProgram("countl"));
    TmuxSession tmux(Name(), 300, 20, Dir.Path(),
                     "clear\n" + Probe() + " services >services\nprintf '%0250d' 0\n" + countl +
                         "\nprintf '%0270d' 0\n" + countl + "\necho end\n");
    ASSERT_TRUE(tmux.WaitUntilDone());
    EXPECT_EQ(ReadFile(Dir / "services").substr(0, 19), "columns 300 rows 20");
    const auto lines = tmux.Lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], std::string(250, '0') + "Reloads counted: 1");
    EXPECT_EQ(lines[1], std::string(270, '0') + "Reloads counted: 2");
    EXPECT_EQ(lines[2], "end");
}

// Panes taller than any console window: the line is drawn at the
// terminal's own cursor, wherever it stands, and the cursor ends on the
// row below it, for two runs one after the other.
struct TallCase {
    const char* Name;
    const char* Program;
    int Columns;
    int Rows;
    int LinesBefore;
};

class TallPane : public ::testing::TestWithParam<TallCase> {
protected:
    ScratchDirectory Dir;
};

TEST_P(TallPane, TheLineFollowsTheCursorAndTheCursorTheLine)
{
    const std::string countl = ShellQuote(BuiltProgram(GetParam().Program));
    const int before = GetParam().LinesBefore;
    TmuxSession tmux(testsupport::TestSessionName(), GetParam().Columns, GetParam().Rows, Dir.Path(),
                     "clear\n" + Prelude(before) + countl + "\n" + countl + "\necho end\n");
    ASSERT_TRUE(tmux.WaitUntilDone());
    const auto lines = tmux.Lines();
    ASSERT_GE(lines.size(), static_cast<std::size_t>(before + 3));
    EXPECT_EQ(lines[static_cast<std::size_t>(before - 1)], "before " + std::to_string(before - 1));
    EXPECT_EQ(lines[static_cast<std::size_t>(before)], "Reloads counted: 1");
    EXPECT_EQ(lines[static_cast<std::size_t>(before + 1)], "Reloads counted: 2");
    EXPECT_EQ(lines[static_cast<std::size_t>(before + 2)], "end");
    EXPECT_EQ(ReadFile(Dir / "countl.cfg"), "2\r\n");
}

INSTANTIATE_TEST_SUITE_P(Sizes, TallPane,
                         ::testing::Values(TallCase{"Os2ThreeHundredSquare", "countl", 300, 300, 20},
                                           TallCase{"Os2ThousandRowsFromRow500", "countl", 80, 1000, 500},
                                           TallCase{"DosThousandRowsFromRow500", "countl-dos", 80, 1000, 500},
                                           TallCase{"DpmiThreeHundredSquare", "countl-dpmi", 300, 300, 20}),
                         [](const auto& c) { return std::string(c.param.Name); });

} // namespace
