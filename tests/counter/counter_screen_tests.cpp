// SPDX-License-Identifier: MIT
// The counter's line on a real terminal (tmux on a pseudo-terminal), with
// the counter itself in each personality: the OS/2 video services, and the
// BIOS with the screen rows read from the low-memory page.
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
    std::string Name() const
    {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : name) {
            if (c == '/') c = '-';
        }
        return name;
    }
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

INSTANTIATE_TEST_SUITE_P(Personalities, CounterScreenTest, ::testing::Values("countl", "countl-dos", "countl-dpmi"),
                         [](const auto& named) {
                             std::string name = named.param;
                             return name == "countl" ? std::string("Os2") : name.substr(7);
                         });

} // namespace
