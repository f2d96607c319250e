// SPDX-License-Identifier: MIT
// The terminal back end against a pseudo-terminal this test drives itself:
// a terminal that never answers the cursor question, and one that answers
// with typed keys around the answer.
#include "tests/support/tmux_session.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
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

// The probe on the slave side of a new pseudo-terminal (its controlling
// terminal), standard output to a file. `answer` sees everything the probe
// wrote so far and may write to the terminal; it is called until the probe
// ends or a deadline passes.
struct PtyRun {
    int ExitStatus = -1;
    std::string Output;
};

PtyRun RunOnPty(const std::vector<std::string>& arguments, const std::string& stdoutPath,
                const std::function<void(int master, const std::string& output)>& answer)
{
    winsize size{};
    size.ws_row = 24;
    size.ws_col = 80;
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
        const int out = open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        // The question is asked only of a terminal that takes escape sequences.
        setenv("TERM", "xterm", 1);
        std::vector<std::string> args = {BuiltProgram("screen-probe-os2")};
        args.insert(args.end(), arguments.begin(), arguments.end());
        std::vector<char*> raw;
        for (auto& a : args) raw.push_back(a.data());
        raw.push_back(nullptr);
        execv(raw[0], raw.data());
        _exit(127);
    }
    PtyRun run;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int status = 0;
    bool ended = false;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd wanted{master, POLLIN, 0};
        ssize_t n = 0;
        if (poll(&wanted, 1, 20) > 0) {
            char buffer[4096];
            n = read(master, buffer, sizeof buffer);
            if (n > 0) run.Output.append(buffer, static_cast<std::size_t>(n));
        }
        if (!ended && waitpid(pid, &status, WNOHANG) == pid) ended = true;
        // Once the probe has ended, the master reads what is left, then fails.
        if (ended && n <= 0) break;
        if (!ended) answer(master, run.Output);
    }
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    close(master);
    run.ExitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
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
