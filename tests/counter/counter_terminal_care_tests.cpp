// SPDX-License-Identifier: MIT
// The counter never leaves the terminal worse than it found it: runs of the
// whole program on a pseudo-terminal that this test plays, answering the
// cursor question late or never, typing keys, sending signals, running two
// copies at once and in the background.
#include "tests/support/terminal_care.h"

#include <gtest/gtest.h>

#include <csignal>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

using testsupport::BuiltProgram;
using testsupport::ExpectTerminalAsFound;
using testsupport::LateAnswers;
using testsupport::PlacesAbsolutely;
using testsupport::PtyOutcome;
using testsupport::PtyScenario;
using testsupport::ReadFile;
using testsupport::RunPtyScenario;
using testsupport::ScenarioOf;
using testsupport::ScratchDirectory;
using testsupport::TerminalHangSeconds;

// 1. Signals while the terminal is held for the answer.

struct SignalCase {
    const char* Name;
    int Signal;
};

// Cases are shown by name, not as the bytes of their record.
void PrintTo(const SignalCase& c, std::ostream* out) { *out << c.Name; }

class SignalWhileHeld : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalWhileHeld, RestoresTheModesAndEndsAsKilledByTheSignal)
{
    ScratchDirectory dir;
    PtyScenario s = ScenarioOf(dir);
    s.AnswerAfterMilliseconds = -1;
    s.Signal = GetParam().Signal;
    s.SignalAfterMilliseconds = 100; // well inside the wait for the answer
    const PtyOutcome o = RunPtyScenario(s);
    ExpectTerminalAsFound(o);
    ASSERT_EQ(o.Statuses.size(), 1u);
    EXPECT_EQ(o.Statuses[0], 128 + GetParam().Signal);
    EXPECT_EQ(o.Questions, 1);
}

// Fifty trials, the signal at a random moment around a late answer or none.
TEST_P(SignalWhileHeld, FiftyRandomMomentsNeverLeaveTheModesChanged)
{
    const unsigned start = std::random_device{}();
    std::mt19937 random(start);
    SCOPED_TRACE("random start " + std::to_string(start));
    for (int trial = 0; trial < 50; ++trial) {
        ScratchDirectory dir;
        PtyScenario s = ScenarioOf(dir);
        s.AnswerAfterMilliseconds = std::uniform_int_distribution<int>(-1, 3)(random) * 150;
        s.Signal = GetParam().Signal;
        s.SignalAfterMilliseconds = std::uniform_int_distribution<int>(0, 700)(random);
        const PtyOutcome o = RunPtyScenario(s);
        SCOPED_TRACE("trial " + std::to_string(trial) + ": answer after " + std::to_string(s.AnswerAfterMilliseconds) +
                     " ms, signal after " + std::to_string(s.SignalAfterMilliseconds) + " ms");
        ExpectTerminalAsFound(o, LateAnswers::Possible);
        ASSERT_EQ(o.Statuses.size(), 1u);
        // A run that ended before the signal came has counted.
        if (o.Statuses[0] == 0) {
            EXPECT_EQ(ReadFile(dir / "countl.cfg"), "1\r\n");
        } else {
            EXPECT_EQ(o.Statuses[0], 128 + GetParam().Signal);
        }
        if (::testing::Test::HasFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalWhileHeld,
                         ::testing::Values(SignalCase{"Interrupt", SIGINT}, SignalCase{"Terminate", SIGTERM},
                                           SignalCase{"HangUp", SIGHUP}, SignalCase{"Quit", SIGQUIT}),
                         [](const auto& c) { return std::string(c.param.Name); });

// A signal that ends the run while the answer is still owed waits for it
// as a normal end does, up to a second after the question, so that the
// answer never reaches the shell; an answer later than that bound does.
struct OwedCase {
    const char* Name;
    int Signal;
    int AnswerAfterMilliseconds;
    bool AnswerReachesTheShell;
};

void PrintTo(const OwedCase& c, std::ostream* out) { *out << c.Name; }

class SignalWithAnAnswerOwed : public ::testing::TestWithParam<OwedCase> {};

TEST_P(SignalWithAnAnswerOwed, TheAnswerIsTakenWithinTheBoundThenTheSignalEndsTheRun)
{
    ScratchDirectory dir;
    PtyScenario s = ScenarioOf(dir);
    s.AnswerAfterMilliseconds = GetParam().AnswerAfterMilliseconds;
    s.Signal = GetParam().Signal;
    s.SignalAfterMilliseconds = 100; // before the answer, inside the wait for drawing
    s.ShellPauseMilliseconds = GetParam().AnswerReachesTheShell ? 1500 : 600;
    const PtyOutcome o = RunPtyScenario(s);
    ExpectTerminalAsFound(o, GetParam().AnswerReachesTheShell ? LateAnswers::Possible : LateAnswers::Impossible);
    ASSERT_EQ(o.Statuses.size(), 1u);
    EXPECT_EQ(o.Statuses[0], 128 + GetParam().Signal);
    EXPECT_LT(o.Seconds[0], TerminalHangSeconds);
    EXPECT_EQ(o.Questions, 1);
    EXPECT_EQ(o.LeftOver, GetParam().AnswerReachesTheShell ? "\x1b[5;1R" : "");
}

INSTANTIATE_TEST_SUITE_P(
    Answers, SignalWithAnAnswerOwed,
    ::testing::Values(OwedCase{"InterruptAnswerAfter250ms", SIGINT, 250, false},
                      OwedCase{"InterruptAnswerAfter450ms", SIGINT, 450, false},
                      OwedCase{"TerminateAnswerAfter350ms", SIGTERM, 350, false},
                      OwedCase{"HangUpAnswerAfter750ms", SIGHUP, 750, false},
                      OwedCase{"InterruptAnswerAfterTheBound", SIGINT, 1400, true}),
    [](const auto& c) { return std::string(c.param.Name); });

TEST(StopWhileHeld, RestoresTheModesWhileStoppedThenAsksAgainAndGoesOn)
{
    ScratchDirectory dir;
    PtyScenario s = ScenarioOf(dir);
    // Stopped at once and continued well before the first answer comes, so
    // that no answer meets the shell; both answers come after the wait for
    // drawing and are taken at the end.
    s.AnswerAfterMilliseconds = 700;
    s.Signal = SIGTSTP;
    s.SignalAfterMilliseconds = 20;
    s.ContinueAfterMilliseconds = 100;
    s.ShellPauseMilliseconds = 600;
    const PtyOutcome o = RunPtyScenario(s);
    ExpectTerminalAsFound(o);
    EXPECT_EQ(o.Stops, 1);
    ASSERT_EQ(o.ModesWhileStopped.size(), 1u);
    ASSERT_EQ(o.Statuses.size(), 1u);
    EXPECT_EQ(o.Statuses[0], 0);
    // Continued in the foreground, the run takes the terminal again and asks anew.
    EXPECT_EQ(o.Questions, 2);
    EXPECT_EQ(ReadFile(dir / "countl.cfg"), "1\r\n");
    EXPECT_NE(o.Screen.find("Reloads counted: 1"), std::string::npos);
    EXPECT_EQ(o.LeftOver, "");
}

TEST(StopWhileHeld, FiftyRandomMomentsNeverLeaveTheModesChanged)
{
    const unsigned start = std::random_device{}();
    std::mt19937 random(start);
    SCOPED_TRACE("random start " + std::to_string(start));
    for (int trial = 0; trial < 50; ++trial) {
        ScratchDirectory dir;
        PtyScenario s = ScenarioOf(dir);
        s.AnswerAfterMilliseconds = std::uniform_int_distribution<int>(-1, 3)(random) * 150;
        s.Signal = SIGTSTP;
        s.SignalAfterMilliseconds = std::uniform_int_distribution<int>(0, 700)(random);
        s.ContinueAfterMilliseconds = std::uniform_int_distribution<int>(10, 200)(random);
        const PtyOutcome o = RunPtyScenario(s);
        SCOPED_TRACE("trial " + std::to_string(trial));
        ExpectTerminalAsFound(o, LateAnswers::Possible);
        ASSERT_EQ(o.Statuses.size(), 1u);
        EXPECT_EQ(o.Statuses[0], 0);
        EXPECT_EQ(ReadFile(dir / "countl.cfg"), "1\r\n");
        if (::testing::Test::HasFailure()) return;
    }
}

// 2. Two runs on one terminal.

TEST(TwoRuns, BothEndInBoundedTimeAndTheModesAreAsBefore)
{
    const unsigned start = std::random_device{}();
    std::mt19937 random(start);
    SCOPED_TRACE("random start " + std::to_string(start));
    for (int trial = 0; trial < 20; ++trial) {
        ScratchDirectory dir;
        // A count already there: two first runs would race to create the
        // file, which is the counter's matter, not the terminal's.
        testsupport::WriteFile(dir / "countl.cfg", "41\r\n");
        PtyScenario s = ScenarioOf(dir);
        s.Copies = 2;
        // Every fourth trial the terminal does not answer at all.
        s.AnswerAfterMilliseconds = trial % 4 == 3 ? -1 : std::uniform_int_distribution<int>(0, 40)(random);
        const PtyOutcome o = RunPtyScenario(s);
        SCOPED_TRACE("trial " + std::to_string(trial));
        ExpectTerminalAsFound(o);
        ASSERT_EQ(o.Statuses.size(), 2u);
        for (std::size_t i = 0; i < 2; ++i) {
            // 32: the other run held the counter file at that moment.
            EXPECT_TRUE(o.Statuses[i] == 0 || o.Statuses[i] == 32) << o.Statuses[i];
            EXPECT_LT(o.Seconds[i], TerminalHangSeconds);
        }
        // A question goes out only while no other run holds the terminal.
        EXPECT_LE(o.Questions, 2);
        if (::testing::Test::HasFailure()) return;
    }
}

// 3. The question is asked when the screen opens, before the counter reads
// its file, and only then.

TEST(Question, IsAskedBeforeTheCounterOpensItsFileAndOnlyOnce)
{
    ScratchDirectory dir;
    PtyScenario s = ScenarioOf(dir);
    s.Program = {"/usr/bin/strace", "-o", dir / "trace", "-e", "trace=openat,write", BuiltProgram("countl")};
    const PtyOutcome o = RunPtyScenario(s);
    ASSERT_EQ(o.Statuses.size(), 1u);
    EXPECT_EQ(o.Statuses[0], 0);
    EXPECT_EQ(o.Questions, 1);
    const std::string trace = ReadFile(dir / "trace");
    const auto question = trace.find("\\33[6n");
    const auto file = trace.find("countl.cfg");
    ASSERT_NE(question, std::string::npos) << trace;
    ASSERT_NE(file, std::string::npos) << trace;
    EXPECT_LT(question, file) << trace;
}

// 4. Late answers.

TEST(LateAnswer, IsStillAwaitedForABoundedTimeWhenTheRunEnds)
{
    ScratchDirectory dir;
    PtyScenario s = ScenarioOf(dir);
    s.AnswerAfterMilliseconds = 750; // after the wait for drawing
    s.ShellPauseMilliseconds = 1000;
    const PtyOutcome o = RunPtyScenario(s);
    ExpectTerminalAsFound(o);
    EXPECT_EQ(o.LeftOver, "");
    EXPECT_FALSE(PlacesAbsolutely(o.Screen)) << o.Screen;
    EXPECT_EQ(ReadFile(dir / "countl.cfg"), "1\r\n");
}

TEST(LateAnswer, LaterThanTheRunAndItsBoundReachesTheShell)
{
    ScratchDirectory dir;
    PtyScenario s = ScenarioOf(dir);
    s.AnswerAfterMilliseconds = 1400; // after the run has ended
    s.ShellPauseMilliseconds = 1700;
    const PtyOutcome o = RunPtyScenario(s);
    ASSERT_EQ(o.Statuses.size(), 1u);
    EXPECT_EQ(o.Statuses[0], 0);
    EXPECT_EQ(o.ModeAfter, o.ModeBefore);
    EXPECT_LT(o.Seconds[0], TerminalHangSeconds);
    // What remains, and the manual says so: an answer later than the run
    // itself reaches the shell.
    EXPECT_EQ(o.LeftOver, "\x1b[5;1R");
}

// 5. Type-ahead reaches the next program.

TEST(TypeAhead, WaitingInputIsNotReadAndNoQuestionIsAsked)
{
    ScratchDirectory dir;
    PtyScenario s = ScenarioOf(dir);
    s.Keys = {{-1, "echo hi"}};
    const PtyOutcome o = RunPtyScenario(s);
    ExpectTerminalAsFound(o);
    EXPECT_EQ(o.Questions, 0);
    EXPECT_EQ(o.LeftOver, "echo hi");
    EXPECT_NE(o.Screen.find("Reloads counted: 1"), std::string::npos);
    EXPECT_EQ(ReadFile(dir / "countl.cfg"), "1\r\n");
}

// Keys typed before the answer are read with it; they go back to the
// terminal's input where the kernel lets a process push bytes into it.
struct PushBackCase {
    const char* Name;
    bool DropCapabilities; // run without CAP_SYS_ADMIN
};

void PrintTo(const PushBackCase& c, std::ostream* out) { *out << c.Name; }

class TypedBeforeTheAnswer : public ::testing::TestWithParam<PushBackCase> {};

TEST_P(TypedBeforeTheAnswer, ReachTheNextProgramWhereTheKernelAllows)
{
    const bool allowed = !GetParam().DropCapabilities || testsupport::LegacyTiocsti() != 0;
    if (GetParam().DropCapabilities && allowed) {
        GTEST_SKIP() << "dev.tty.legacy_tiocsti is 1 here: every process may push bytes into its terminal, so "
                        "the refusal cannot be produced";
    }
    ScratchDirectory dir;
    PtyScenario s = ScenarioOf(dir);
    if (GetParam().DropCapabilities) {
        s.Program = {"/usr/bin/setpriv", "--bounding-set", "-all", "--inh-caps", "-all", s.Program[0]};
    }
    s.AnswerAfterMilliseconds = 150;
    s.Keys = {{20, "typed"}};
    const PtyOutcome o = RunPtyScenario(s);
    ExpectTerminalAsFound(o);
    EXPECT_EQ(o.Questions, 1);
    ASSERT_EQ(o.Statuses.size(), 1u);
    EXPECT_EQ(o.Statuses[0], 0);
    // Where the kernel refuses, the keys are lost, as the manual says.
    EXPECT_EQ(o.LeftOver, allowed ? "typed" : "");
}

INSTANTIATE_TEST_SUITE_P(PushBack, TypedBeforeTheAnswer,
                         ::testing::Values(PushBackCase{"AsRoot", false}, PushBackCase{"WithoutCapabilities", true}),
                         [](const auto& c) { return std::string(c.param.Name); });

// A paste longer than any read while the answer is awaited comes back
// whole and in order.
TEST(PastedBeforeTheAnswer, TwoThousandBytesReachTheNextProgramInOrder)
{
    if (geteuid() != 0 && testsupport::LegacyTiocsti() == 0) {
        GTEST_SKIP() << "dev.tty.legacy_tiocsti is 0 and this user is not root: the kernel refuses to push bytes "
                        "back into the terminal";
    }
    ScratchDirectory dir;
    PtyScenario s = ScenarioOf(dir);
    s.AnswerAfterMilliseconds = 300;
    std::string pasted;
    for (int i = 0; i < 2000; ++i) pasted += static_cast<char>('a' + i % 26);
    s.Keys = {{20, pasted}};
    const PtyOutcome o = RunPtyScenario(s);
    ExpectTerminalAsFound(o);
    EXPECT_EQ(o.Questions, 1);
    ASSERT_EQ(o.Statuses.size(), 1u);
    EXPECT_EQ(o.Statuses[0], 0);
    EXPECT_EQ(o.LeftOver.size(), pasted.size());
    EXPECT_EQ(o.LeftOver, pasted);
}

// 6. No answer, or no question: drawn where the terminal's cursor is.

TEST(NoAnswer, DrawsRelativelyWithoutJumping)
{
    ScratchDirectory dir;
    PtyScenario s = ScenarioOf(dir);
    s.AnswerAfterMilliseconds = -1;
    s.Before = "one\r\n";
    const PtyOutcome o = RunPtyScenario(s);
    ExpectTerminalAsFound(o);
    ASSERT_EQ(o.Statuses.size(), 1u);
    EXPECT_EQ(o.Statuses[0], 0);
    EXPECT_LT(o.Seconds[0], TerminalHangSeconds);
    EXPECT_FALSE(PlacesAbsolutely(o.Screen)) << o.Screen;
    // The line follows the question at once, and its line end moves down.
    EXPECT_NE(o.Screen.find("\x1b[6nReloads counted: 1\r"), std::string::npos) << o.Screen;
}

TEST(Background, WithTostopWritesNothingAndIsNeverStopped)
{
    ScratchDirectory dir;
    PtyScenario s = ScenarioOf(dir);
    s.Background = true;
    s.Tostop = true;
    const PtyOutcome o = RunPtyScenario(s);
    ExpectTerminalAsFound(o);
    EXPECT_EQ(o.Stops, 0);
    EXPECT_EQ(o.Screen, "");
    ASSERT_EQ(o.Statuses.size(), 1u);
    EXPECT_EQ(o.Statuses[0], 0);
    EXPECT_EQ(ReadFile(dir / "countl.cfg"), "1\r\n");
}

TEST(Background, WithoutTostopDrawsRelativelyAndAsksNothing)
{
    ScratchDirectory dir;
    PtyScenario s = ScenarioOf(dir);
    s.Background = true;
    const PtyOutcome o = RunPtyScenario(s);
    ExpectTerminalAsFound(o);
    EXPECT_EQ(o.Questions, 0);
    EXPECT_FALSE(PlacesAbsolutely(o.Screen)) << o.Screen;
    EXPECT_NE(o.Screen.find("Reloads counted: 1\r"), std::string::npos) << o.Screen;
}

// A refused restore of the modes at the end of a run, the kernel's refusal
// made by strace: once, the run's second try restores them; twice, the run
// says so on its error output, and how to restore them. Either way it has
// counted and ends 0. The restore is the run's last TCSETS (0x5402); the
// trace of a run without refusals tells which of the run's ioctl calls it
// is, since a run with a prompt answer makes the same calls each time.
struct RestoreCase {
    const char* Name;
    int Refusals;
};

void PrintTo(const RestoreCase& c, std::ostream* out) { *out << c.Name; }

class RestoreRefused : public ::testing::TestWithParam<RestoreCase> {};

// The 1-based place of the last TCSETS among the trace's ioctl calls, 0 when
// there is none.
int LastModeSetting(const std::string& log)
{
    std::istringstream in(log);
    std::string line;
    int calls = 0;
    int last = 0;
    while (std::getline(in, line)) {
        if (line.rfind("ioctl(", 0) != 0) continue;
        ++calls;
        if (line.find(", 0x5402,") != std::string::npos) last = calls;
    }
    return last;
}

TEST_P(RestoreRefused, TheRunCountsAndTheModesAreRestoredOrTheUserIsTold)
{
    if (testsupport::CommandOutput("command -v strace").empty()) GTEST_SKIP() << "strace is not installed";
    const auto traced = [&](const ScratchDirectory& dir, const std::string& log, const std::string& inject) {
        PtyScenario s = ScenarioOf(dir);
        s.Program = {"strace", "-qq", "-e", "signal=none", "-e", "trace=ioctl", "-e", "raw=ioctl", "-o", log};
        if (!inject.empty()) s.Program.insert(s.Program.end(), {"-e", "inject=ioctl:" + inject});
        s.Program.push_back(testsupport::BuiltProgram("countl"));
        return RunPtyScenario(s);
    };
    ScratchDirectory probe;
    const PtyOutcome plain = traced(probe, probe / "log", "");
    ASSERT_EQ(plain.Statuses.size(), 1u);
    if (plain.Statuses[0] != 0) GTEST_SKIP() << "strace cannot trace a run on a terminal here";
    const int restore = LastModeSetting(ReadFile(probe / "log"));
    ASSERT_GT(restore, 0) << ReadFile(probe / "log");

    ScratchDirectory dir;
    const int refusals = GetParam().Refusals;
    const std::string when = refusals == 1 ? std::to_string(restore)
                                           : std::to_string(restore) + ".." + std::to_string(restore + refusals - 1);
    const PtyOutcome o = traced(dir, dir / "log", "error=EIO:when=" + when);
    const std::string log = ReadFile(dir / "log");
    ASSERT_NE(log.find("(INJECTED)"), std::string::npos) << "strace cannot inject failures here:\n" << log;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("(INJECTED)") != std::string::npos) {
            EXPECT_NE(line.find(", 0x5402,"), std::string::npos) << line;
        }
    }
    EXPECT_TRUE(o.Finished);
    ASSERT_EQ(o.Statuses.size(), 1u);
    EXPECT_EQ(o.Statuses[0], 0);
    EXPECT_EQ(ReadFile(dir / "countl.cfg"), "1\r\n");
    const std::string told = "countl: the terminal's modes could not be restored; 'stty sane' restores them";
    if (refusals == 1) {
        ExpectTerminalAsFound(o);
        EXPECT_EQ(o.Screen.find(told), std::string::npos) << o.Screen;
    } else {
        EXPECT_NE(o.ModeAfter, o.ModeBefore);
        EXPECT_NE(o.Screen.find(told), std::string::npos) << o.Screen;
    }
}

INSTANTIATE_TEST_SUITE_P(Refusals, RestoreRefused,
                         ::testing::Values(RestoreCase{"OnceThenRestored", 1}, RestoreCase{"TwiceAndTold", 2}),
                         [](const auto& c) { return std::string(c.param.Name); });

} // namespace
