// SPDX-License-Identifier: MIT
// What the terminal tests on the job-control scenario expect of every run:
// the terminal is left as it was found, and a run that does not know where
// the cursor is never names a screen position.
#pragma once

#include "tests/support/pty_scenario.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

namespace testsupport {

// A run of a program of this build (the counter unless told) in `dir`.
inline PtyScenario ScenarioOf(const ScratchDirectory& dir, const std::string& program = "countl")
{
    PtyScenario s;
    s.Program = {BuiltProgram(program)};
    s.Directory = dir.Path();
    return s;
}

// A generous bound that only catches a run hanging on the terminal.
inline constexpr double TerminalHangSeconds = 5;

// An answer that comes after the run has ended, or while it is stopped,
// meets the terminal as the shell has it: that much remains.
enum class LateAnswers { Impossible, Possible };

inline void ExpectTerminalAsFound(const PtyOutcome& o, LateAnswers late = LateAnswers::Impossible)
{
    EXPECT_TRUE(o.Finished);
    ASSERT_FALSE(o.ModeBefore.empty());
    EXPECT_EQ(o.ModeAfter, o.ModeBefore);
    for (const auto& mode : o.ModesWhileStopped) EXPECT_EQ(mode, o.ModeBefore) << "while stopped";
    if (late == LateAnswers::Possible) return;
    // Nothing of an answer reached the screen as an echo, nor the next program.
    EXPECT_EQ(o.Screen.find("^["), std::string::npos) << o.Screen;
    EXPECT_EQ(o.LeftOver.find('\x1b'), std::string::npos) << o.LeftOver;
}

// Whether the bytes name a screen position (ESC [ row ; column H) or
// scroll a region: what a run must not do when it does not know where the
// cursor is.
inline bool PlacesAbsolutely(const std::string& screen)
{
    for (std::size_t at = screen.find("\x1b["); at != std::string::npos; at = screen.find("\x1b[", at + 1)) {
        std::size_t end = at + 2;
        while (end < screen.size() && (std::isdigit(static_cast<unsigned char>(screen[end])) || screen[end] == ';')) {
            ++end;
        }
        if (end < screen.size() && std::strchr("HfrS", screen[end]) != nullptr) return true;
    }
    return false;
}

} // namespace testsupport
