// SPDX-License-Identifier: MIT
// The terminal back end against a pseudo-terminal this test drives itself:
// a terminal that never answers the cursor question, and one that answers
// with typed keys around the answer.
#include "tests/support/pty_driver.h"
#include "tests/support/tmux_session.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using testsupport::BuiltProgram;
using testsupport::ReadFile;
using testsupport::ScratchDirectory;

using testsupport::Hex;

std::size_t Occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// The probe with a new pseudo-terminal as its controlling terminal and
// standard input and error, standard output to a file. The terminal never
// answers by itself: `answer` sees everything the probe wrote so far and
// may type, until the probe ends or a deadline passes.
struct PtyRun {
    int ExitStatus = -1;
    std::string Output;
};

PtyRun RunOnPty(const std::vector<std::string>& arguments, const std::string& stdoutPath,
                const std::function<void(int master, const std::string& output)>& answer)
{
    testsupport::PtyDriver pty;
    EXPECT_TRUE(testsupport::OpenPty(pty, 24, 80));
    pty.Answer.AfterMilliseconds = -1;
    testsupport::ChildLaunch launch;
    launch.Argv = {BuiltProgram("screen-probe-os2")};
    launch.Argv.insert(launch.Argv.end(), arguments.begin(), arguments.end());
    // The question is asked only of a terminal that takes escape sequences.
    launch.Environment = {"TERM=xterm"};
    launch.Stdin = launch.Stderr = testsupport::StreamTo::Terminal;
    launch.Stdout = testsupport::StreamTo::File;
    launch.StdoutPath = stdoutPath;
    testsupport::StartOnPty(pty, launch);
    PtyRun run;
    run.ExitStatus = testsupport::RunPtyToEnd(pty, 20, [&](testsupport::PtyDriver& p) { answer(p.Master, p.Screen); })
                         .ExitStatus;
    run.Output = pty.Screen;
    testsupport::ClosePty(pty);
    return run;
}

TEST(PtyTerminal, SilentTerminalIsAskedOnceAndTheRunGoesOn)
{
    ScratchDirectory dir;
    const PtyRun run = RunOnPty({"text", Hex("one\r\n"), Hex("two\r\n")}, dir / "out",
                                [](int, const std::string&) {});
    EXPECT_EQ(run.ExitStatus, 0);
    EXPECT_EQ(Occurrences(run.Output, "\x1b[6n"), 1u) << run.Output;
    EXPECT_NE(run.Output.find("one"), std::string::npos);
    EXPECT_NE(run.Output.find("two"), std::string::npos);
    EXPECT_EQ(ReadFile(dir / "out"), "");
}

TEST(PtyTerminal, KeysTypedAroundTheAnswerAreKeptForTheKeyboard)
{
    ScratchDirectory dir;
    bool answered = false;
    bool ended = false;
    const PtyRun run = RunOnPty({"text-keys", Hex("hi")}, dir / "out", [&](int master, const std::string& output) {
        if (!answered && output.find("\x1b[6n") != std::string::npos) {
            answered = true;
            const char reply[] = "k\x1b[5;3R\x1b[A";
            EXPECT_EQ(write(master, reply, sizeof reply - 1), static_cast<ssize_t>(sizeof reply - 1));
        }
        if (answered && !ended && output.find("hi") != std::string::npos) {
            ended = true;
            EXPECT_EQ(write(master, "\r", 1), 1);
        }
    });
    EXPECT_EQ(run.ExitStatus, 0);
    // The run went where the answer put the cursor: row 5, column 3.
    EXPECT_NE(run.Output.find("\x1b[5;3H"), std::string::npos) << run.Output;
    EXPECT_EQ(ReadFile(dir / "out"), "6B 25\nE0 48\n0D 1C\n");
}

} // namespace
