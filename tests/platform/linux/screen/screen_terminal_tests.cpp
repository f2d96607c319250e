// SPDX-License-Identifier: MIT
// The terminal back end against a real terminal emulator: tmux on a
// pseudo-terminal, running the screen probe program.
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

using testsupport::Hex;

std::string Probe(const std::string& personality = "os2") { return ShellQuote(BuiltProgram("screen-probe-" + personality)); }

// Text first on the screen, so the probe's cursor starts part way down.
using testsupport::Prelude;

class TerminalTest : public ::testing::Test {
protected:
    std::string Name() const { return testsupport::TestSessionName(); }
    ScratchDirectory Dir;
};

TEST_F(TerminalTest, ControlBytesShowAsGlyphsAndActOnNothing)
{
    // ESC [2J would clear the screen; BEL, and the other control bytes,
    // would act on the terminal if they reached it as they are.
    const std::string bytes = std::string("\x1b[2J\a\x0e\x7f") + "end\r\n";
    TmuxSession tmux(Name(), 80, 24, Dir.Path(),
                     Prelude(2) + Probe() + " text " + Hex(bytes) + " >out 2>err; echo $? >rc\n");
    ASSERT_TRUE(tmux.WaitUntilDone());
    const auto lines = tmux.Lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "before 0");
    EXPECT_EQ(lines[1], "before 1");
    EXPECT_EQ(lines[2], "\u2190[2J\u2022\u266B\u2302end");
    EXPECT_EQ(tmux.CursorX(), 0);
    EXPECT_EQ(tmux.CursorY(), 3);
    EXPECT_EQ(ReadFile(Dir / "out"), "");
    EXPECT_EQ(ReadFile(Dir / "rc"), "0\n");
}

TEST_F(TerminalTest, AttributesBecomeColoursAndSevenTheTerminalsOwn)
{
    TmuxSession tmux(Name(), 80, 24, Dir.Path(),
                     Prelude(1) + Probe() + " colour; " + Probe() + " text " + Hex("plain\r\n") + "\n");
    ASSERT_TRUE(tmux.WaitUntilDone());
    const std::string screen = tmux.LinesWithColours();
    // Yellow (PC 14: bright brown) on blue (PC 1) is bright yellow on blue
    // in ANSI order, where red and blue trade places.
    EXPECT_NE(screen.find("\x1b[93m\x1b[44mColour"), std::string::npos) << screen;
    // The line of "plain" carries no colour of its own: attribute 7 is the
    // terminal's default foreground and background.
    const auto plain = screen.find("plain");
    ASSERT_NE(plain, std::string::npos);
    const auto lineStart = screen.rfind('\n', plain) + 1;
    const std::string line = screen.substr(lineStart, screen.find('\n', plain) - lineStart);
    for (const char* colour : {"[3", "[4", "[9", ";3", ";4", ";9"}) {
        for (auto at = line.find(colour); at != std::string::npos; at = line.find(colour, at + 1)) {
            EXPECT_TRUE(line.compare(at + 2, 2, "9m") == 0 || line.compare(at + 2, 2, "9;") == 0) << line;
        }
    }
}

TEST_F(TerminalTest, NarrowWindowScrollKeepsTheTextAroundIt)
{
    TmuxSession tmux(Name(), 80, 24, Dir.Path(), Probe() + " narrow 1 10 4 19\n");
    ASSERT_TRUE(tmux.WaitUntilDone());
    const auto lines = tmux.Lines();
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[0], std::string(40, 'A'));
    EXPECT_EQ(lines[1], std::string(10, 'B') + std::string(10, 'C') + std::string(20, 'B'));
    EXPECT_EQ(lines[2], std::string(10, 'C') + std::string(10, 'D') + std::string(20, 'C'));
    EXPECT_EQ(lines[3], std::string(10, 'D') + std::string(10, 'E') + std::string(20, 'D'));
    EXPECT_EQ(lines[4], std::string(10, 'E') + std::string(10, ' ') + std::string(20, 'E'));
    EXPECT_EQ(lines[5], std::string(40, 'F'));
    EXPECT_EQ(tmux.CursorY(), 6); // a scroll leaves the cursor alone
}

TEST_F(TerminalTest, KeysAreDecodedAndTheTerminalModeIsRestored)
{
    TmuxSession tmux(Name(), 80, 24, Dir.Path(),
                     "stty -g >before\n" + Probe() + " keys >keys 2>ready\nstty -g >after\n");
    // The probe says on handle 2 when it is about to wait for keys.
    ASSERT_TRUE(testsupport::WaitFor([&] { return ReadFile(Dir / "ready") == "ready\n"; }));
    tmux.SendKeys("a Up F1 F12 Delete BSpace Escape");
    tmux.SendKeys("Enter");
    ASSERT_TRUE(tmux.WaitUntilDone());
    EXPECT_EQ(ReadFile(Dir / "keys"), "61 1E\nE0 48\n00 3B\n00 86\nE0 53\n08 0E\n1B 01\n0D 1C\n");
    EXPECT_EQ(ReadFile(Dir / "after"), ReadFile(Dir / "before"));
}

TEST_F(TerminalTest, DumbTerminalGetsTheLineAtTheCursor)
{
    TmuxSession tmux(Name(), 80, 24, Dir.Path(),
                     Prelude(2) + "TERM=dumb " + Probe() + " text " + Hex("dumb\r\n") + "\necho after\n");
    ASSERT_TRUE(tmux.WaitUntilDone());
    const auto lines = tmux.Lines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[1], "before 1");
    EXPECT_EQ(lines[2], "dumb");
    EXPECT_EQ(lines[3], "after");
}

TEST_F(TerminalTest, WidePaneDosDrawsRelativelyBeyondTheBiosColumns)
{
    TmuxSession tmux(Name(), 300, 20, Dir.Path(),
                     "clear\nprintf '%0270d' 0\n" + Probe("dos") + " text " + Hex("Reloads counted: 1\r\n") +
                         "\nprintf '%0290d' 0\n" + Probe("dpmi") + " text " + Hex("0123456789AB\r\n") +
                         "\necho end\n");
    ASSERT_TRUE(tmux.WaitUntilDone());
    const auto lines = tmux.Lines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], std::string(270, '0') + "Reloads counted: 1");
    // The terminal wraps at its own right edge.
    EXPECT_EQ(lines[1], std::string(290, '0') + "0123456789");
    EXPECT_EQ(lines[2], "AB");
    EXPECT_EQ(lines[3], "end");
}

} // namespace
