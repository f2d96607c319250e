// SPDX-License-Identifier: MIT
// Long series of runs in one directory: the count goes up by one each run,
// and nothing is left behind, neither in the directory nor in TMPDIR, nor
// a descriptor, nor a changed terminal mode.
#include "tests/reliability/reliability_support.h"
#include "tests/support/test_support.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <vector>
#include <sstream>

#ifndef COUNTL_SOAK_RUNS
#define COUNTL_SOAK_RUNS 10000
#endif

namespace {

using testsupport::ReadFile;

int SoakRuns()
{
    const char* wanted = std::getenv("COUNTL_SOAK_RUNS");
    if (wanted != nullptr && std::atoi(wanted) > 0) return std::atoi(wanted);
    return COUNTL_SOAK_RUNS;
}

// One line of strace's output: a successful open (its name and the
// descriptor it gave), the naming of a file made unnamed (linkat of a
// descriptor), or a successful close.
struct TraceLine {
    bool Opened = false;
    bool Named = false;
    bool Closed = false;
    int Descriptor = -1;
    std::string Name;
};

TraceLine ParseTraceLine(const std::string& line)
{
    TraceLine t;
    const auto result = line.rfind(" = ");
    if (result == std::string::npos) return t;
    const int answer = std::atoi(line.c_str() + result + 3);
    if (line.rfind("close(", 0) == 0) {
        t.Closed = answer == 0;
        t.Descriptor = std::atoi(line.c_str() + 6);
        return t;
    }
    if (line.rfind("linkat(", 0) == 0 && answer == 0) {
        // linkat(FD, "", AT_FDCWD, "NAME", AT_EMPTY_PATH) or
        // linkat(AT_FDCWD, "/proc/self/fd/FD", AT_FDCWD, "NAME", ...)
        std::vector<std::string> quoted;
        for (auto q = line.find('"'); q != std::string::npos; q = line.find('"', q + 1)) {
            const auto e = line.find('"', q + 1);
            if (e == std::string::npos) break;
            quoted.push_back(line.substr(q + 1, e - q - 1));
            q = e;
        }
        if (quoted.size() != 2) return t;
        const std::string proc = "/proc/self/fd/";
        t.Descriptor = quoted[0].rfind(proc, 0) == 0 ? std::atoi(quoted[0].c_str() + proc.size())
                                                     : std::atoi(line.c_str() + 7);
        t.Named = true;
        t.Name = quoted[1];
        return t;
    }
    if (line.rfind("open(", 0) != 0 && line.rfind("openat(", 0) != 0 && line.rfind("creat(", 0) != 0) return t;
    const auto quote = line.find('"');
    const auto end = quote == std::string::npos ? quote : line.find('"', quote + 1);
    if (end == std::string::npos || answer < 0 || line.compare(result + 3, 1, "-") == 0) return t;
    t.Opened = true;
    t.Descriptor = answer;
    t.Name = line.substr(quote + 1, end - quote - 1);
    return t;
}

std::string Count(int n) { return std::to_string(n) + "\r\n"; }

TEST(Soak, ConsecutiveRunsCountEveryRunAndLeaveNothingBehind)
{
    const int runs = SoakRuns();
    reliability::RunDirectories dirs;
    const std::string program = reliability::CounterProgram();
    const int descriptorsBefore = reliability::OpenDescriptorCount();

    for (int i = 1; i <= runs; ++i) {
        const reliability::RunOutcome run =
            reliability::RunWatched(program, dirs.Run, dirs.Output, "soak", dirs.Temporary);
        ASSERT_FALSE(run.Hung) << "run " << i << " hung";
        ASSERT_EQ(run.ExitStatus, 0) << "run " << i << ": " << run.Stdout << run.Stderr;
        ASSERT_EQ(run.Stdout, "") << "run " << i;
        ASSERT_EQ(run.Stderr, "") << "run " << i;
        ASSERT_EQ(ReadFile(dirs.Run + "/countl.cfg"), Count(i)) << "after run " << i;
    }

    EXPECT_EQ(ReadFile(dirs.Run + "/countl.cfg"), Count(runs));
    EXPECT_EQ(reliability::DirectoryListing(dirs.Run), "countl.cfg");
    EXPECT_EQ(reliability::DirectoryListing(dirs.Temporary), "");
    EXPECT_EQ(reliability::OpenDescriptorCount(), descriptorsBefore);
    std::cout << "soak: " << runs << " consecutive runs, file holds " << runs << "\n";
    ::testing::Test::RecordProperty("soak_runs", runs);
}

// Runs on a terminal of their own: the program puts the terminal into raw
// mode to ask for the cursor; every run must leave its modes as they were.
TEST(Soak, RunsOnATerminalLeaveItsModesAsTheyWere)
{
    constexpr int runs = 50;
    reliability::RunDirectories dirs;
    const std::string program = reliability::CounterProgram();
    for (int i = 1; i <= runs; ++i) {
        const reliability::TerminalOutcome run = reliability::RunOnTerminal(program, dirs.Run, dirs.Output);
        ASSERT_FALSE(run.Hung) << "run " << i << " hung";
        ASSERT_EQ(run.ExitStatus, 0) << "run " << i;
        ASSERT_TRUE(run.SettingsKept) << "run " << i << " changed the terminal's modes";
        ASSERT_NE(run.Screen.find("Reloads counted: " + std::to_string(i)), std::string::npos)
            << "run " << i << " showed: " << run.Screen;
        ASSERT_EQ(ReadFile(dirs.Run + "/countl.cfg"), Count(i));
    }
    EXPECT_EQ(reliability::DirectoryListing(dirs.Run), "countl.cfg");
}

// Within a run, every file the program opens is closed again before it
// ends (seen with strace): nothing relies on the end of the process.
TEST(Soak, EveryFileOpenedInARunIsClosedAgain)
{
    const std::string strace = "/usr/bin/strace";
    if (!testsupport::FileExists(strace)) GTEST_SKIP() << "strace is not installed";
    reliability::RunDirectories dirs;
    const std::string program = reliability::CounterProgram();
    for (int i = 1; i <= 20; ++i) {
        const std::string trace = dirs.Output + "/trace";
        const testsupport::RunResult run = testsupport::RunProgram(
            {strace, "-qq", "-e", "trace=open,openat,creat,close,linkat", "-o", trace, program}, dirs.Run,
            // LeakSanitizer cannot work under a tracer.
            "ASAN_OPTIONS=detect_leaks=0; export ASAN_OPTIONS;");
        ASSERT_EQ(run.ExitStatus, 0) << run.Stdout << run.Stderr;
        std::map<int, std::string> open;
        std::istringstream lines(ReadFile(trace));
        std::string line;
        int counterOpens = 0;
        while (std::getline(lines, line)) {
            const TraceLine t = ParseTraceLine(line);
            if (t.Opened || t.Named) {
                open[t.Descriptor] = t.Name;
                if (t.Name == "countl.cfg") ++counterOpens;
            } else if (t.Closed) {
                open.erase(t.Descriptor);
            }
        }
        // The first run creates the file and then opens it twice more.
        EXPECT_EQ(counterOpens, i == 1 ? 3 : 2) << "run " << i;
        for (const auto& [fd, name] : open) ADD_FAILURE() << "run " << i << " left " << name << " open as " << fd;
        ASSERT_EQ(ReadFile(dirs.Run + "/countl.cfg"), Count(i));
    }
}

} // namespace
