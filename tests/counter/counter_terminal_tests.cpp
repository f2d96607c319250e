// SPDX-License-Identifier: MIT
// The counter itself on a real terminal emulator (tmux on a
// pseudo-terminal): drawn where the terminal's cursor is when it does not
// know the cursor's place, and across a pane wider than a console window.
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

std::string Probe() { return ShellQuote(BuiltProgram("screen-probe-os2")); }

class TerminalTest : public ::testing::Test {
protected:
    std::string Name() const { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }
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

} // namespace
