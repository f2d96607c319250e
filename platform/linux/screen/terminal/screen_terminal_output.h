// SPDX-License-Identifier: MIT
// What one screen service sends to the terminal, gathered so that it goes
// out in one write.
#pragma once

#include "platform/emulation/screen/screen_cells.h"

#include <cstddef>
#include <cstdint>

struct TerminalOutput {
    int Terminal;
    std::size_t Count;
    char Bytes[32768];
};

void StartOutput(TerminalOutput& out, int terminal);
void PutText(TerminalOutput& out, const char* text);
void PutNumber(TerminalOutput& out, unsigned value);
// Cursor position, counted from 0 (the terminal counts from 1).
void PutCursorPosition(TerminalOutput& out, std::uint16_t row, std::uint16_t column);
// The colours of a PC attribute as SGR. Attribute 7 is the terminal's own
// default colours, so the text looks native on any theme.
void PutAttribute(TerminalOutput& out, std::uint8_t attribute);
// Only the background, for filling the lines a scroll uncovers.
void PutBackground(TerminalOutput& out, std::uint8_t attribute);
void PutGlyph(TerminalOutput& out, std::uint8_t byte);
// Sends what was gathered.
void FinishOutput(TerminalOutput& out);
