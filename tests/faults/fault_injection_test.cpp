// SPDX-License-Identifier: MIT
// Every system call of a run, each occurrence in turn, failed with each
// error of a set, from each starting file: the run keeps the rule
// (run_rule.h). strace makes the call fail without making it; the runs
// are real runs of the built program in directories of their own.
#include "tests/faults/run_rule.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using testsupport::ChildLaunch;
using testsupport::StreamTo;

const std::string Program = testsupport::BuiltProgram("countl");

// Failures a call meets on a real system, each with a different way of
// being answered: the disk, a full disk or quota, a file too large, rights,
// a read-only medium, memory, an interruption, a call to try again, a name
// that vanished, a handle the system no longer knows.
const char* const Errors[] = {"EIO",   "ENOSPC", "EDQUOT", "EFBIG",  "EACCES", "EPERM",
                              "EROFS", "ENOMEM", "EINTR",  "EAGAIN", "ENOENT", "EBADF"};

// Calls that are no part of what the run does: strace's own start of the
// program and its end, and the C library's setting of the thread pointer,
// which it makes before any code of the program runs and without which it
// cannot run at all (it ends the process at once).
bool Injectable(const std::string& name)
{
    return name != "execve" && name != "exit_group" && name != "arch_prctl";
}

// The calls of a traced run, in the order of their first occurrence, with
// how often each was made.
std::vector<std::pair<std::string, int>> CallsOf(const std::string& log)
{
    std::vector<std::pair<std::string, int>> calls;
    const std::regex call(R"(^([a-z_0-9]+)\()");
    std::istringstream in(log);
    std::string line;
    std::smatch m;
    while (std::getline(in, line)) {
        if (!std::regex_search(line, m, call)) continue;
        const std::string name = m[1];
        if (!Injectable(name)) continue;
        auto at = std::find_if(calls.begin(), calls.end(), [&](const auto& c) { return c.first == name; });
        if (at == calls.end()) calls.emplace_back(name, 1);
        else ++at->second;
    }
    return calls;
}

ChildLaunch Traced(const std::string& directory, const std::string& log, const std::string& inject)
{
    ChildLaunch launch;
    launch.Argv = {"strace", "-qq", "-e", "signal=none", "-o", log};
    if (!inject.empty()) launch.Argv.insert(launch.Argv.end(), {"-e", "inject=" + inject});
    launch.Argv.push_back(Program);
    launch.Directory = directory;
    launch.Stdout = StreamTo::Pipe;
    launch.Stderr = StreamTo::Null;
    launch.TimeoutSeconds = 60;
    return launch;
}

struct Trial {
    const faults::StartingFile* Start;
    std::string Call;
    int Occurrence;
    const char* Error;
    std::string Directory;
    std::string Log;
};

std::string Label(const Trial& t)
{
    return std::string(t.Start->Name) + ": " + t.Call + " #" + std::to_string(t.Occurrence) + " " + t.Error;
}

// The injected call was the write of the report itself.
bool ReportRefused(const std::string& log)
{
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        if (line.find("(INJECTED)") != std::string::npos && line.rfind("write(1,", 0) == 0) return true;
    }
    return false;
}

} // namespace

TEST(FaultInjection, EveryCallOfARunFailingKeepsTheRule)
{
    if (testsupport::CommandOutput("command -v strace").empty()) GTEST_SKIP() << "strace is not installed";
#ifdef COUNTL_PROGRAMS_DYNAMIC
    // The calls of the dynamic loader and of the sanitizers' runtime come
    // before and beside the run's own; failing them tests those, not the run
    // (a loader that cannot start the program writes no report). The static
    // program of the normal build makes the run's calls alone.
    GTEST_SKIP() << "the program is linked dynamically (the sanitizer build): the table runs on the static program";
#endif
    testsupport::ScratchDirectory root;
    // The calls a run makes, from each starting file; a run that cannot be
    // traced, or a failure that cannot be injected, skips.
    std::vector<Trial> trials;
    for (const faults::StartingFile& start : faults::StartingFiles()) {
        const std::string directory = root / ("discover-" + std::to_string(trials.size()));
        mkdir(directory.c_str(), 0777);
        faults::LayOut(start, directory);
        const std::string log = directory + ".log";
        const testsupport::RunResult plain = testsupport::RunChild(Traced(directory, log, ""));
        if (plain.ExitStatus != 0) GTEST_SKIP() << "strace cannot trace a run here (status " << plain.ExitStatus << ")";
        const auto calls = CallsOf(testsupport::ReadFile(log));
        ASSERT_FALSE(calls.empty());
        for (const auto& [name, count] : calls) {
            for (int n = 1; n <= count; ++n) {
                for (const char* error : Errors) trials.push_back({&start, name, n, error, "", ""});
            }
        }
    }
    {
        testsupport::ScratchDirectory probe;
        const std::string log = probe / "log";
        testsupport::RunChild(Traced(probe.Path(), log, trials.front().Call + ":error=EIO:when=1"));
        if (testsupport::ReadFile(log).find("(INJECTED)") == std::string::npos) {
            GTEST_SKIP() << "strace cannot inject failures here";
        }
    }

    const auto began = std::chrono::steady_clock::now();
    const std::size_t workers = std::max(2u, std::min(6u, std::thread::hardware_concurrency()));
    std::vector<std::pair<testsupport::Child, std::size_t>> running;
    int broken = 0;
    int ended0 = 0;
    auto finish = [&](std::pair<testsupport::Child, std::size_t>& slot) {
        const Trial& t = trials[slot.second];
        const testsupport::RunResult r = testsupport::AwaitChild(slot.first, 60);
        const std::string log = testsupport::ReadFile(t.Log);
        std::string fault = r.Hung ? "hung" : faults::RuleBroken(*t.Start, t.Directory, r.ExitStatus, r.Stdout, ReportRefused(log));
        if (fault.empty() && log.find("(INJECTED)") == std::string::npos) fault = "nothing was injected";
        if (!fault.empty()) {
            ++broken;
            ADD_FAILURE() << Label(t) << ": " << fault;
        }
        if (r.ExitStatus == 0) ++ended0;
    };
    for (std::size_t i = 0; i < trials.size(); ++i) {
        Trial& t = trials[i];
        t.Directory = root / ("t" + std::to_string(i));
        t.Log = t.Directory + ".log";
        mkdir(t.Directory.c_str(), 0777);
        faults::LayOut(*t.Start, t.Directory);
        const std::string inject = t.Call + ":error=" + t.Error + ":when=" + std::to_string(t.Occurrence);
        running.emplace_back(testsupport::StartChild(Traced(t.Directory, t.Log, inject)), i);
        if (running.size() >= workers) {
            finish(running.front());
            running.erase(running.begin());
        }
    }
    for (auto& slot : running) finish(slot);
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - began;
    std::cout << trials.size() << " trials in " << seconds.count() << " s: " << ended0 << " ended 0, " << broken
              << " broke the rule\n";
}
