// SPDX-License-Identifier: MIT
// Pieces of the terminal back end that its files share.
#pragma once

#include "platform/emulation/screen/screen_back_end.h"

#include <csignal>
#include <ctime>
#include <sys/types.h>

// The user's terminal as the screen (screen_terminal.cpp): opens /dev/tty,
// asking it where its cursor is; not there when the process has no
// terminal.
extern const ScreenBackEnd TerminalBackEnd;

// The terminal's mode as the kernel keeps it, held for putting it back.
struct TerminalMode {
    alignas(8) std::uint8_t Bytes[64];
};

// Puts the terminal in raw mode (no line editing, no echo; reads answer at
// once with what there is), keeping the mode it had in `saved`. False when
// the handle is no terminal after all.
bool EnterRawMode(int terminal, TerminalMode& saved);
// Gives the terminal back its mode; false when the terminal refused it.
bool LeaveRawMode(int terminal, const TerminalMode& saved);
// Whether the terminal stops background processes that write to it.
bool TerminalStopsBackgroundWrites(int terminal);
// The run's own process group, asked once: after its start only the
// process itself could change it, and it does not.
pid_t OwnProcessGroup();
// Whether input has arrived that nobody has read yet (in raw mode every
// byte counts; in line mode only whole lines would).
bool TerminalInputWaiting(int terminal);

// Holding the terminal (screen_terminal_hold.cpp). The program's own path
// calls these with the terminal's signals blocked.
void BlockTerminalSignals(sigset_t& previous);
void RestoreSignalMask(const sigset_t& previous);
// Waits until no other run of this program holds the terminal, at most
// until `deadline`, with the signal mask `waitMask` while it waits.
bool LockTerminal(int terminal, const timespec& deadline, const sigset_t& waitMask);
// Raw mode, with the handlers that give the terminal back on a signal;
// false when the process is not in the terminal's foreground group.
bool TakeTerminal(int terminal);
bool TerminalHeld();
void OweAnswer();   // a cursor question went out
void AnswerTaken(); // its answer came in
bool AnswersOwed();
// At the run's end: waits, a bounded time after the question, for an
// answer still owed, with the signal mask `waitMask` while it waits.
void AwaitOwedAnswers(const sigset_t& waitMask);
// Whether a stopped run was continued since the last call.
bool TakeResumed();
// Bytes read from the terminal that were typed input, for giving back.
void KeepForGivingBack(const std::uint8_t* bytes, std::size_t count);
// Takes answers still owed, restores the mode and gives typed input back to
// the terminal (or, where the kernel refuses, to this program's keyboard).
void GiveTerminalBack(ScreenDevice& screen);
void ForgetTerminalHold();

// Asks the terminal where its cursor is, once, when it is opened: sets
// CursorKnown, or leaves the device drawing relatively.
void AskTerminalCursor(ScreenDevice& screen);                        // screen_terminal_cursor.cpp
bool ReadTerminalKey(ScreenDevice& screen, ScreenKey& key, bool wait); // screen_terminal_keyboard.cpp

// Where a cursor position report, ESC [ row ; column R, lies in bytes read
// from the terminal (screen_terminal_report.cpp).
struct CursorReport {
    bool Found;          // Start to End hold a whole report
    std::size_t Start;   // Found: its first byte; else the first byte of a
                         // report that may still be arriving (Count if none)
    std::size_t End;     // one past its last byte
    unsigned Row;        // as the terminal counts, from 1
    unsigned Column;
};
CursorReport FindCursorReport(const std::uint8_t* bytes, std::size_t count);
