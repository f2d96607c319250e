// SPDX-License-Identifier: MIT
#include "tests/reliability/reliability_support.h"
#include "tests/support/pty_driver.h"
#include "tests/support/test_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <termios.h>
#include <vector>

namespace reliability {

namespace {

// The tests are built without exceptions: a failure of the machinery
// itself ends the test program with a message.
[[noreturn]] void Die(const std::string& what)
{
    std::fprintf(stderr, "reliability: %s\n", what.c_str());
    std::abort();
}

// Common launch for the three ways of running below. Both output streams go to files, so a long
// output cannot fill a pipe and stall the run.
testsupport::ChildLaunch RunSpec(const std::string& program, const std::string& directory, const std::string& out,
                               const std::string& err, const std::string& temporaryDirectory)
{
    testsupport::ChildLaunch launch;
    launch.Argv = {program};
    launch.Directory = directory;
    launch.Stdout = testsupport::StreamTo::File;
    launch.StdoutPath = out;
    launch.Stderr = testsupport::StreamTo::File;
    launch.StderrPath = err;
    // EnvironmentOf replaces an inherited TMPDIR with this entry; without a directory the run sees
    // the test's own TMPDIR.
    if (!temporaryDirectory.empty()) launch.Environment = {"TMPDIR=" + temporaryDirectory};
    return launch;
}

} // namespace

std::string CounterProgram() { return testsupport::BuiltProgram("countl"); }

pid_t StartRun(const std::string& program, const std::string& directory, const std::string& outputDirectory,
               const std::string& tag)
{
    const std::string out = outputDirectory + "/" + tag;
    // Only the pid is kept; AwaitRun builds a new Child around it, and the run stays unreaped
    // until then.
    return testsupport::StartChild(RunSpec(program, directory, out + ".out", out + ".err", "")).Pid;
}

int AwaitRun(pid_t pid, bool& hung)
{
    testsupport::Child child;
    child.Pid = pid;
    // Makes KillChild signal the run's process group as well as the run, so that processes it
    // started end with it when the time is up.
    child.OwnGroup = true;
    const testsupport::RunResult result = testsupport::AwaitChild(child, HangSeconds);
    hung = result.Hung;
    return result.ExitStatus;
}

RunOutcome RunWatched(const std::string& program, const std::string& directory, const std::string& outputDirectory,
                      const std::string& tag, const std::string& temporaryDirectory)
{
    const std::string out = outputDirectory + "/" + tag + ".out";
    const std::string err = outputDirectory + "/" + tag + ".err";
    testsupport::ChildLaunch launch = RunSpec(program, directory, out, err, temporaryDirectory);
    launch.TimeoutSeconds = HangSeconds;
    const testsupport::RunResult result = testsupport::RunChild(launch);
    RunOutcome outcome;
    outcome.ExitStatus = result.ExitStatus;
    outcome.Hung = result.Hung;
    // Read only after RunChild has returned, when the run has ended. OpenFor truncates both files
    // at the start, so a tag can be used again for the next run.
    outcome.Stdout = testsupport::ReadFile(out);
    outcome.Stderr = testsupport::ReadFile(err);
    return outcome;
}

TerminalOutcome RunOnTerminal(const std::string& program, const std::string& directory,
                              const std::string& outputDirectory)
{
    TerminalOutcome outcome;
    testsupport::PtyDriver pty;
    if (!testsupport::OpenPty(pty, 25, 80)) Die("no pseudo-terminal");
    termios before{};
    tcgetattr(pty.Slave, &before);
    // Each cursor question is answered at once with the start of row 5.
    pty.Answer = {0, 5, 1};
    testsupport::StartOnPty(pty, RunSpec(program, directory, outputDirectory + "/terminal.out",
                                         outputDirectory + "/terminal.err", ""));
    const testsupport::PtyRun run = testsupport::RunPtyToEnd(pty, HangSeconds);
    outcome.ExitStatus = run.ExitStatus;
    outcome.Hung = run.Hung;
    outcome.Screen = pty.Screen;
    termios after{};
    // Has to come before ClosePty, while the slave descriptor is still open.
    tcgetattr(pty.Slave, &after);
    outcome.SettingsKept = before.c_iflag == after.c_iflag && before.c_oflag == after.c_oflag &&
                           before.c_cflag == after.c_cflag && before.c_lflag == after.c_lflag &&
                           std::memcmp(before.c_cc, after.c_cc, sizeof before.c_cc) == 0;
    testsupport::ClosePty(pty);
    return outcome;
}

int OpenDescriptorCount()
{
    int count = 0;
    DIR* d = opendir("/proc/self/fd");
    if (d == nullptr) return -1;
    while (dirent* entry = readdir(d)) {
        // Skips . and .. only, as the other names are descriptor numbers. With 0, 1 and 2 open,
        // opendir adds a fourth and the result is 3.
        if (entry->d_name[0] != '.') ++count;
    }
    closedir(d);
    return count - 1; // the directory's own descriptor
}

bool IsStoredCount(const std::string& text)
{
    // The size test comes first, so size() - 2 cannot wrap below zero. Twelve bytes leave room for
    // ten digits: 2147483647 and CR LF just fit.
    if (text.size() < 3 || text.size() > 12 || text.compare(text.size() - 2, 2, "\r\n") != 0) return false;
    const std::size_t digits = text.size() - 2;
    for (std::size_t i = 0; i < digits; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    // 0 and 41 pass, 041 and 00 do not.
    return digits == 1 || text[0] != '0';
}

std::string DirectoryListing(const std::string& directory)
{
    std::vector<std::string> names;
    DIR* d = opendir(directory.c_str());
    if (d == nullptr) return "<none>";
    while (dirent* entry = readdir(d)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
    // readdir gives names in no fixed order; sorting lets a test compare the whole listing with
    // one string.
    std::sort(names.begin(), names.end());
    std::string listing;
    // One space between names and none at the ends: a and b give "a b", an empty directory gives
    // "". KillSeries counts these spaces to find the extra names.
    for (const auto& n : names) listing += (listing.empty() ? "" : " ") + n;
    return listing;
}

} // namespace reliability
