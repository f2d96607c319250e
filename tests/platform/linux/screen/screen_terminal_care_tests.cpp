// SPDX-License-Identifier: MIT
// The terminal back end is never left worse than it was found: the screen
// probe on a pseudo-terminal that this test plays, answering the cursor
// question late, at a row past the BIOS's, on terminals without escape
// sequences, larger than a console window or narrower than the BIOS's
// screen, and with a long paste before the answer.
#include "tests/support/terminal_care.h"
#include "tests/support/tmux_session.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <unistd.h>

namespace {

using testsupport::ExpectTerminalAsFound;
using testsupport::Hex;
using testsupport::PtyOutcome;
using testsupport::PtyScenario;
using testsupport::ReadFile;
using testsupport::RunPtyScenario;
using testsupport::ScenarioOf;
using testsupport::ScratchDirectory;

// 1. The question is asked once.

TEST(Question, IsNotAskedAgainForLaterWrites)
{
    ScratchDirectory dir;
    PtyScenario s = ScenarioOf(dir, "screen-probe-os2");
    s.Program.insert(s.Program.end(), {"text", Hex("one\r\n"), Hex("two\r\n"), Hex("three\r\n")});
    s.AnswerRow = 3;
    const PtyOutcome o = RunPtyScenario(s);
    ExpectTerminalAsFound(o);
    EXPECT_EQ(o.Questions, 1);
    // Tracked from the answer on: row 3, then 4 and 5.
    EXPECT_NE(o.Screen.find("\x1b[3;1H\x1b[0mone"), std::string::npos) << o.Screen;
    EXPECT_NE(o.Screen.find("\x1b[5;1H\x1b[0mthree"), std::string::npos) << o.Screen;
}

// 2. Late answers.

TEST(LateAnswer, IsTakenAndDroppedBeforeTheTerminalIsGivenBack)
{
    ScratchDirectory dir;
    PtyScenario s = ScenarioOf(dir, "screen-probe-os2");
    // The answer comes after the wait but before the run ends.
    s.Program.insert(s.Program.end(), {"linger", "1000", Hex("late\r\n")});
    s.AnswerAfterMilliseconds = 700;
    s.ShellPauseMilliseconds = 800;
    const PtyOutcome o = RunPtyScenario(s);
    ExpectTerminalAsFound(o);
    EXPECT_EQ(o.LeftOver, "");
}

// 3. Terminals without escapes.

struct TermCase {
    const char* Name;
    const char* Term;
};

void PrintTo(const TermCase& c, std::ostream* out) { *out << c.Name; }

class WithoutEscapes : public ::testing::TestWithParam<TermCase> {};

TEST_P(WithoutEscapes, GlyphsAndLineEndsOnlyAndNoQuestion)
{
    ScratchDirectory dir;
    PtyScenario s = ScenarioOf(dir, "screen-probe-os2");
    // An ESC in the text is a glyph (U+2190) like any other control byte.
    s.Program.insert(s.Program.end(), {"text", Hex("one\r\n\x1bz\r\n")});
    s.Term = GetParam().Term;
    s.AnswerAfterMilliseconds = -1;
    const PtyOutcome o = RunPtyScenario(s);
    ExpectTerminalAsFound(o);
    EXPECT_EQ(o.Questions, 0);
    EXPECT_EQ(o.Screen.find('\x1b'), std::string::npos) << o.Screen;
    EXPECT_NE(o.Screen.find("one\r"), std::string::npos) << o.Screen;
    EXPECT_NE(o.Screen.find("\xe2\x86\x90z\r"), std::string::npos) << o.Screen;
}

INSTANTIATE_TEST_SUITE_P(Terms, WithoutEscapes,
                         ::testing::Values(TermCase{"Dumb", "dumb"}, TermCase{"Unset", nullptr},
                                           TermCase{"Empty", ""}),
                         [](const auto& c) { return std::string(c.param.Name); });

// 4. Terminals larger than a console window, or narrower than the BIOS's
// screen: the OS/2 services report the real size, the BIOS ones cap it
// where their fields end and never go below 40 columns. A terminal taller
// or wider than any window, or narrower than the services' screen, is
// drawn on relatively: it is not asked, and the cursor is the run's own,
// at the bottom of the tallest window.

struct SizeCase {
    const char* Name;
    const char* Program;
    int Rows;
    int Columns;
    int AnswerRow;
    const char* Expected;
    int Questions;
};

void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.Name; }

class SizedTerminal : public ::testing::TestWithParam<SizeCase> {};

TEST_P(SizedTerminal, SizeAsThePersonalityCanDescribeIt)
{
    ScratchDirectory dir;
    PtyScenario s = ScenarioOf(dir, GetParam().Program);
    s.Program.push_back("services");
    s.Rows = GetParam().Rows;
    s.Columns = GetParam().Columns;
    s.AnswerRow = GetParam().AnswerRow;
    s.AnswerColumn = 1;
    const PtyOutcome o = RunPtyScenario(s);
    ExpectTerminalAsFound(o);
    EXPECT_EQ(ReadFile(dir / "out-0"), GetParam().Expected);
    EXPECT_EQ(o.Questions, GetParam().Questions);
}

INSTANTIATE_TEST_SUITE_P(
    Personalities, SizedTerminal,
    ::testing::Values(SizeCase{"Os2", "screen-probe-os2", 256, 200, 200, "columns 200 rows 256 cursor 199 0\n", 1},
                      SizeCase{"Os2Tall", "screen-probe-os2", 300, 200, 280, "columns 200 rows 300 cursor 255 0\n", 0},
                      SizeCase{"Os2Wide", "screen-probe-os2", 300, 300, 280, "columns 300 rows 300 cursor 255 0\n", 0},
                      SizeCase{"Os2ThousandRows", "screen-probe-os2", 1000, 80, 500,
                               "columns 80 rows 1000 cursor 255 0\n", 0},
                      SizeCase{"Os2Narrow", "screen-probe-os2", 24, 30, 5, "columns 30 rows 24 cursor 4 0\n", 1},
                      SizeCase{"Dos", "screen-probe-dos", 256, 300, 200, "columns 80 rows 256 cursor 199 0\n", 1},
                      SizeCase{"DosTall", "screen-probe-dos", 300, 300, 280, "columns 80 rows 256 cursor 255 0\n", 0},
                      SizeCase{"DpmiTall", "screen-probe-dpmi", 300, 300, 280, "columns 80 rows 256 cursor 255 0\n",
                               0},
                      SizeCase{"DosNarrow", "screen-probe-dos", 24, 30, 5, "columns 40 rows 24 cursor 23 0\n", 0},
                      SizeCase{"DpmiNarrow", "screen-probe-dpmi", 24, 30, 5, "columns 40 rows 24 cursor 23 0\n", 0}),
    [](const auto& c) { return std::string(c.param.Name); });

// 5. Drawn relatively on a terminal taller than any window: the lines and
// their line ends, and no position named, no cursor moved up.

class TallTerminal : public ::testing::TestWithParam<int> {};

TEST_P(TallTerminal, TheLineEndMovesDownAndNothingJumps)
{
    ScratchDirectory dir;
    PtyScenario s = ScenarioOf(dir, "screen-probe-os2");
    s.Program.insert(s.Program.end(), {"text", Hex("one\r\n"), Hex("two\r\n")});
    s.Rows = GetParam();
    s.Columns = 80;
    s.AnswerRow = 500;
    const PtyOutcome o = RunPtyScenario(s);
    ExpectTerminalAsFound(o);
    EXPECT_EQ(o.Questions, 0);
    // Glyphs and line ends only: not one escape sequence.
    EXPECT_EQ(o.Screen.find('\x1b'), std::string::npos) << o.Screen;
    EXPECT_NE(o.Screen.find("one\r"), std::string::npos) << o.Screen;
    EXPECT_NE(o.Screen.find("two\r"), std::string::npos) << o.Screen;
}

INSTANTIATE_TEST_SUITE_P(Rows, TallTerminal, ::testing::Values(300, 1000),
                         [](const auto& rows) { return std::to_string(rows.param) + "Rows"; });

// 6. A paste longer than any read while the answer is awaited: given back
// to the terminal's input, it reaches this program's own keyboard whole
// and in order.
TEST(PastedBeforeTheAnswer, ReachesTheProgramsKeyboardInOrder)
{
    if (geteuid() != 0 && testsupport::LegacyTiocsti() == 0) {
        GTEST_SKIP() << "dev.tty.legacy_tiocsti is 0 and this user is not root: the kernel refuses to push bytes "
                        "back into the terminal";
    }
    ScratchDirectory dir;
    PtyScenario s = ScenarioOf(dir, "screen-probe-os2");
    s.Program.push_back("keys");
    s.AnswerAfterMilliseconds = 300;
    std::string pasted;
    std::string expected;
    for (int i = 0; i < 2000; ++i) {
        const char letter = static_cast<char>('a' + i % 26);
        pasted += letter;
        char line[16];
        std::snprintf(line, sizeof line, "%02X ", static_cast<unsigned>(letter));
        expected += line;
    }
    s.Keys = {{20, pasted + "\r"}};
    const PtyOutcome o = RunPtyScenario(s);
    ExpectTerminalAsFound(o);
    ASSERT_EQ(o.Statuses.size(), 1u);
    EXPECT_EQ(o.Statuses[0], 0);
    // The characters of the keys read, in order, then Enter.
    std::string read;
    const std::string out = ReadFile(dir / "out-0");
    for (std::size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1) {
        read += out.substr(at, 3);
    }
    EXPECT_EQ(read, expected + "0D ");
}

} // namespace
