// SPDX-License-Identifier: MIT
// The host's command-line convention: a program started with the single
// argument --help or --version answers on standard output and ends before
// its runtime starts, so that asking for help neither counts a run nor
// creates a file nor touches the terminal. Any other arguments are left to
// the program, which ignores them.
//
// Linked into programs only (not into the test executables, whose own
// --help stays theirs). The start-up stub hands the arguments over through
// HostStartProgram before the runtime registers the program.
#include "platform/linux/posix_helpers.h"
#include "platform/linux/host/host_start.h"

#include <cstring>
#include <string_view>
#include <unistd.h>

#ifndef COUNTL_VERSION
#error "COUNTL_VERSION must be set by the build"
#endif

namespace {

constexpr std::string_view UsageText =
    "Usage: countl\n"
    "Count how many times countl has been run in the current directory.\n"
    "\n"
    "Each run reads the count from the file countl.cfg in the current directory\n"
    "(creating it with 0 when it is missing), adds one, shows the line\n"
    "\"Reloads counted: N\" on the terminal (/dev/tty, never standard output, so a\n"
    "pipe or a job without a terminal shows nothing) and stores the new count.\n"
    "Arguments are ignored, except a single --help or --version:\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Exit status: 0 when the count was read, shown and stored; otherwise the\n"
    "number of the run-time error that stopped the run (5 access denied,\n"
    "32 countl.cfg held by another run, 101 incomplete write, 106 no valid\n"
    "number in countl.cfg, ...), whose report goes to standard output.\n"
    "\n"
    "Full documentation: man countl\n"
    "Report bugs to the countl developers, on the project's issue tracker.\n";

constexpr std::string_view VersionText =
    "countl " COUNTL_VERSION "\n"
    "Copyright (C) 2026 the countl developers\n"
    "License MIT: <https://spdx.org/licenses/MIT.html>\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

// Says on standard error why the answer did not get out, the way the
// standard tools do; the message itself is written once, unchecked, since
// nothing is left to tell a second failure to.
void ReportWriteError(int error)
{
    std::string_view reason = error != 0 ? std::strerror(error) : "nothing was written";
    for (std::string_view part : {std::string_view("countl: write error: "), reason, std::string_view("\n")}) {
        (void)HostWriteAll(STDERR_FILENO, part.data(), part.size());
    }
}

// Ends the process: status 0 when all of the text reached standard output,
// else 1 after saying why.
[[noreturn]] void Answer(std::string_view text)
{
    const HostWritten written = HostWriteAll(STDOUT_FILENO, text.data(), text.size());
    if (written.Count == text.size()) _exit(0);
    ReportWriteError(written.Error);
    _exit(1);
}

} // namespace

void HostAnswerCommandLine(int argumentCount, char** arguments)
{
    if (argumentCount != 2 || arguments == nullptr || arguments[1] == nullptr) return;
    if (std::strcmp(arguments[1], "--help") == 0) Answer(UsageText);
    if (std::strcmp(arguments[1], "--version") == 0) Answer(VersionText);
}
