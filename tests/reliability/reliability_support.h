// SPDX-License-Identifier: MIT
// Starting counter runs for the reliability tests: many, fast, each one
// watched so that a run that hangs is caught and stopped.
#pragma once

#include "tests/support/test_support.h"

#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace reliability {

// A scratch directory with the directory the runs work in, the one their
// output goes to, and one for their temporary files.
struct RunDirectories {
    testsupport::ScratchDirectory Root;
    std::string Run = Root / "run";
    std::string Output = Root / "output";
    std::string Temporary = Root / "tmp";
    RunDirectories()
    {
        mkdir(Run.c_str(), 0777);
        mkdir(Output.c_str(), 0777);
        mkdir(Temporary.c_str(), 0777);
    }
};

// The counter program of this build.
std::string CounterProgram();

// Where a run's standard output and error go, and what came out.
struct RunOutcome {
    int ExitStatus = -1; // exit code, or 128 + signal
    bool Hung = false;   // still running when the watch gave up; it was killed
    std::string Stdout;
    std::string Stderr;
};

// How long a run may take before it counts as hung and is killed.
constexpr int HangSeconds = 60;

// A run of `program` in `directory`: no terminal, standard input from
// /dev/null, standard output and error into files under `outputDirectory`
// (named after `tag`), read back into the outcome. TMPDIR points at
// `temporaryDirectory` when one is given.
RunOutcome RunWatched(const std::string& program, const std::string& directory, const std::string& outputDirectory,
                      const std::string& tag, const std::string& temporaryDirectory = "");

// Starts a run as RunWatched does, without waiting for it.
pid_t StartRun(const std::string& program, const std::string& directory, const std::string& outputDirectory,
               const std::string& tag);
// Waits for a started run (killing it when it hangs); its exit status.
int AwaitRun(pid_t pid, bool& hung);

// A run on a pseudo-terminal that is its controlling terminal, answering
// the program's cursor questions as a terminal would. Reports the terminal's
// settings before and after and what reached the screen.
struct TerminalOutcome {
    int ExitStatus = -1;
    bool Hung = false;
    bool SettingsKept = false; // the terminal's modes were the same after the run
    std::string Screen;        // everything the program sent to the terminal
};
TerminalOutcome RunOnTerminal(const std::string& program, const std::string& directory,
                              const std::string& outputDirectory);

// The number of descriptors this process holds.
int OpenDescriptorCount();

// True for the file form of a count: decimal digits without leading zeros
// (0 alone excepted) and CR LF.
bool IsStoredCount(const std::string& text);

// Lists the names in a directory, sorted.
std::string DirectoryListing(const std::string& directory);

} // namespace reliability
