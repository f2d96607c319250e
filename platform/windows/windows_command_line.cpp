// SPDX-License-Identifier: MIT
// The command line, and the host's convention for it: a program started
// with the single argument --help or --version answers on standard output
// and ends before its runtime starts, so that asking for help neither
// counts a run nor creates a file nor touches the console. Any other
// arguments are left to the program, which ignores them.
#include "platform/windows/windows_internal.h"
#include "platform/windows/windows_start.h"

#ifndef COUNTL_VERSION
#error "COUNTL_VERSION must be set by the build"
#endif

namespace {

constexpr char UsageText[] =
    "Usage: countl\r\n"
    "Count how many times countl has been run in the current directory.\r\n"
    "\r\n"
    "Each run reads the count from the file countl.cfg in the current directory\r\n"
    "(creating it with 0 when it is missing), adds one, shows the line\r\n"
    "\"Reloads counted: N\" on the console (never on standard output, so a\r\n"
    "redirected or detached run shows nothing) and stores the new count.\r\n"
    "Arguments are ignored, except a single --help or --version:\r\n"
    "  --help     show this text and exit\r\n"
    "  --version  show the version and exit\r\n"
    "\r\n"
    "Exit status: 0 when the count was read, shown and stored; otherwise the\r\n"
    "number of the run-time error that stopped the run (5 access denied,\r\n"
    "32 countl.cfg held by another run, 101 incomplete write, 106 no valid\r\n"
    "number in countl.cfg, ...), whose report goes to standard output.\r\n"
    "\r\n"
    "Full documentation: README.txt beside countl.exe\r\n";

constexpr char VersionText[] =
    "countl " COUNTL_VERSION "\r\n"
    "Copyright (C) 2026 the countl developers\r\n"
    "License MIT: <https://spdx.org/licenses/MIT.html>\r\n"
    "This is free software: you are free to change and redistribute it.\r\n"
    "There is NO WARRANTY, to the extent permitted by law.\r\n";

constexpr char WriteErrorText[] = "countl: write error\r\n";

bool WriteAll(HANDLE handle, const char* text, DWORD length)
{
    while (length > 0) {
        DWORD written = 0;
        if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !WriteFile(handle, text, length, &written, nullptr) ||
            written == 0) {
            return false;
        }
        text += written;
        length -= written;
    }
    return true;
}

// Ends the process: status 0 when all of the text reached standard output,
// else 1 after saying so on standard error.
template <DWORD N>
[[noreturn]] void Answer(const char (&text)[N])
{
    if (WriteAll(GetStdHandle(STD_OUTPUT_HANDLE), text, N - 1)) ExitProcess(0);
    WriteAll(GetStdHandle(STD_ERROR_HANDLE), WriteErrorText, sizeof WriteErrorText - 1);
    ExitProcess(1);
}

bool Same(const char* text, const char* word)
{
    for (; *word != '\0'; ++text, ++word) {
        if (*text != *word) return false;
    }
    return *text == '\0';
}

// The command line split as the C runtimes of Windows split it, as far as
// a program that ignores its arguments needs: blanks part the arguments,
// double quotes group them and are dropped.
constexpr int ArgumentsMax = 64;
char Line[4096];
char* Vector[ArgumentsMax + 1];

int SplitCommandLine(const char* line)
{
    int count = 0;
    std::size_t at = 0;
    while (*line != '\0' && count < ArgumentsMax) {
        while (*line == ' ' || *line == '\t') ++line;
        if (*line == '\0') break;
        Vector[count++] = &Line[at];
        bool quoted = false;
        for (; *line != '\0' && (quoted || (*line != ' ' && *line != '\t')); ++line) {
            if (*line == '"') {
                quoted = !quoted;
            } else if (at + 2 < sizeof Line) {
                Line[at++] = *line;
            }
        }
        Line[at++] = '\0';
        if (at + 1 >= sizeof Line) break;
    }
    Vector[count] = nullptr;
    return count;
}

} // namespace

extern "C" void HostStartProgram(int* argumentCount, char*** arguments)
{
    const int count = SplitCommandLine(GetCommandLineA());
    *argumentCount = count;
    *arguments = Vector;
    if (count != 2) return;
    if (Same(Vector[1], "--help")) Answer(UsageText);
    if (Same(Vector[1], "--version")) Answer(VersionText);
}
