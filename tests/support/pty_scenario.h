// SPDX-License-Identifier: MIT
// The user's terminal and shell for programs under test, on the
// pseudo-terminal driver: the terminal answers the cursor question after a
// chosen delay or never and types keys at chosen moments; the shell sends
// signals and runs the programs as a job-control shell would (their own
// process group, in the foreground or the background), noting `stty -g`
// before the run, while a run is stopped and after it, and the input a
// next program would read.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

struct TypedKeys {
    // Milliseconds after the first cursor question (or, when there is none
    // by then, after the programs started). Negative: typed before the
    // programs start, as type-ahead.
    int AfterMilliseconds;
    std::string Bytes;
};

struct PtyScenario {
    std::vector<std::string> Program; // argv; the same program for each copy
    int Copies = 1;                   // run at once, in one process group
    std::string Directory;
    const char* Term = "xterm";       // nullptr: TERM unset
    int Rows = 24;
    int Columns = 80;
    bool Background = false;          // the group is not given the terminal
    bool Tostop = false;
    // Answer to each question, ESC [ row ; column R, sent this many
    // milliseconds after the question; negative: never.
    int AnswerAfterMilliseconds = 0;
    int AnswerRow = 5;
    int AnswerColumn = 1;
    std::vector<TypedKeys> Keys;
    // A signal for the programs' group this many milliseconds after the first
    // question (after the start when there is none within a second); 0: none.
    int Signal = 0;
    int SignalAfterMilliseconds = 0;
    // After a stop, the group is continued in the foreground after this long.
    int ContinueAfterMilliseconds = 100;
    // Text the shell writes before the programs start (e.g. "one\r\n").
    std::string Before;
    // The shell waits this long after the run before it looks at the
    // terminal, so that a late answer can still arrive meanwhile.
    int ShellPauseMilliseconds = 0;
    int DeadlineSeconds = 20;
};

struct PtyOutcome {
    bool Finished = false;             // everything ended before the deadline
    std::vector<int> Statuses;         // exit code, or 128 + the signal, each copy
    std::vector<double> Seconds;       // how long each copy ran
    std::string Screen;                // every byte the terminal was sent
    std::string ModeBefore;            // stty -g
    std::string ModeAfter;
    std::vector<std::string> ModesWhileStopped;
    std::string LeftOver;              // what the next program would read
    int Questions = 0;                 // ESC [ 6 n seen
    int Stops = 0;
};

PtyOutcome RunPtyScenario(const PtyScenario& scenario);

// What the kernel allows for pushing bytes into a terminal's input: the
// value of dev.tty.legacy_tiocsti (-1: the setting does not exist, so any
// process may push into its own terminal).
int LegacyTiocsti();

} // namespace testsupport
