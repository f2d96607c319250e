// SPDX-License-Identifier: MIT
// A pseudo-terminal that plays the user's terminal for a program under
// test: opened at a size, the program started on it as its controlling
// terminal, the cursor question (ESC [ 6 n) answered at once, late or
// never, keys typed at chosen moments, everything the terminal was sent
// collected, and every wait bounded.
#pragma once

#include "tests/support/child_process.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

using PtyClock = std::chrono::steady_clock;

// How the terminal answers each cursor question: ESC [ Row ; Column R,
// this many milliseconds after it; negative: never.
struct CursorAnswer {
    int AfterMilliseconds = 0;
    int Row = 5;
    int Column = 1;
};

struct PtyDriver {
    int Master = -1;
    int Slave = -1;      // kept open here too, so that the terminal's modes can be read after the run
    std::string Device;  // the slave's name, for the child
    Child Process;
    CursorAnswer Answer;
    std::string Screen;  // every byte the terminal was sent
    int Questions = 0;
    PtyClock::time_point FirstQuestion{}; // the epoch until a question comes
    struct Due {
        PtyClock::time_point At;
        std::string Bytes;
    };
    std::vector<Due> Pending;
    std::size_t Scanned = 0;
};

// Opens a terminal of `rows` by `columns`; false when there is none.
bool OpenPty(PtyDriver& pty, int rows, int columns);
// Starts the program of `launch` in a session of its own with the terminal
// as its controlling terminal; its handles go where `launch` says
// (StreamTo::Terminal for the terminal itself).
void StartOnPty(PtyDriver& pty, ChildLaunch launch);
// Types bytes at a moment, or at once.
void TypeAt(PtyDriver& pty, PtyClock::time_point at, const std::string& bytes);
void Type(PtyDriver& pty, const std::string& bytes);
// One round: waits up to `milliseconds` for output and reads it, schedules
// the answer to each new question and sends what has fallen due. True when
// output came.
bool PumpPty(PtyDriver& pty, int milliseconds);

// Rounds until the program has ended and all it wrote is read, or until
// `seconds` pass (it is then killed). `eachRound` may look at the screen
// and type.
struct PtyRun {
    int ExitStatus = -1;
    bool Hung = false;
};
PtyRun RunPtyToEnd(PtyDriver& pty, int seconds, const std::function<void(PtyDriver&)>& eachRound = {});
void ClosePty(PtyDriver& pty);

} // namespace testsupport
