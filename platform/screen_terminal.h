// SPDX-License-Identifier: MIT
// Pieces of the terminal back end that its files share.
#pragma once

#include "platform/screen_device.h"

// The terminal's mode as the kernel keeps it, held for putting it back.
struct TerminalMode {
    alignas(8) std::uint8_t Bytes[64];
};

// Puts the terminal in raw mode (no line editing, no echo; reads answer at
// once with what there is), keeping the mode it had in `saved`. False when
// the handle is no terminal after all.
bool EnterRawMode(int terminal, TerminalMode& saved);
void LeaveRawMode(int terminal, const TerminalMode& saved);

// Keeps bytes the terminal sent for the keyboard, as many as there is room for.
void KeepPendingInput(ScreenDevice& screen, const std::uint8_t* bytes, std::size_t count);

void AskTerminalCursor(ScreenDevice& screen);                        // screen_terminal_cursor.cpp
bool ReadTerminalKey(ScreenDevice& screen, ScreenKey& key, bool wait); // screen_terminal_keyboard.cpp

// Where a cursor position report, ESC [ row ; column R, lies in bytes read
// from the terminal.
struct CursorReport {
    bool Found;          // Start to End hold a whole report
    std::size_t Start;   // Found: its first byte; else the first byte of a
                         // report that may still be arriving (Count if none)
    std::size_t End;     // one past its last byte
    unsigned Row;        // as the terminal counts, from 1
    unsigned Column;
};
CursorReport FindCursorReport(const std::uint8_t* bytes, std::size_t count);
