// SPDX-License-Identifier: MIT
// The console's state, its slot set and the steps its files share.
#pragma once

#include "console/console.h"
#include "textio/personality.h"
#include "textio/text_channel.h"

#include <cstdint>

// Console state, set by InitialiseConsole and alive for the whole run.
extern std::uint8_t CurrentAttribute;   // of written text and of blank fill
extern std::uint16_t ScreenColumns;
extern std::uint16_t ScreenRows;
extern std::uint16_t ScreenMode;        // column code in bits 0-3, row code in bits 4-7
extern std::uint16_t WindowTopLeft;     // column in the low byte, row in the high byte
extern std::uint16_t WindowBottomRight; // the same, inclusive
extern std::int32_t LoopsPerMillisecond;
extern std::uint8_t PendingScanCode;    // of an extended key, for the next ReadKeyCode

// Console channels take 128 of the record's 256 buffer bytes.
constexpr std::int32_t ConsoleBufferBytes = 128;

// The console's slot set.
void BindToConsole(TextChannel& channel);
std::uint16_t ConsoleOpen(TextChannel& channel);
std::uint16_t ConsoleTransfer(TextChannel& channel);
std::uint16_t ConsoleClose(TextChannel& channel);
void ConsoleWriteBuffer(TextChannel& channel);
void ConsoleReadLine(TextChannel& channel);

// Puts `count` bytes on the screen at the cursor, acting on backspace, tab,
// carriage return and line feed, wrapping at the window's right edge and
// scrolling the window at its bottom.
void WriteToScreen(const std::uint8_t* text, std::uint16_t count);

// The screen and keyboard through the personality. No result of the
// platform's services is examined.
inline void QueryCursor(std::uint16_t& row, std::uint16_t& column) { ConsolePersonality->QueryCursor(row, column); }
inline void PlaceCursor(std::uint16_t row, std::uint16_t column) { ConsolePersonality->PlaceCursor(row, column); }
inline void ScrollWindowUp(std::uint16_t top, std::uint16_t left, std::uint16_t bottom, std::uint16_t right,
                           std::uint16_t lines, const std::uint8_t* cell)
{
    ConsolePersonality->ScrollWindowUp(top, left, bottom, right, lines, cell);
}
// Writes a run of characters at a position without moving the cursor.
inline void WriteRun(const std::uint8_t* text, std::uint16_t length, std::uint16_t row, std::uint16_t column)
{
    ConsolePersonality->WriteRun(text, length, row, column);
}
// A key code; an extended key is two codes: 0, then its scan code.
std::uint8_t ReadKeyCode();

// The millisecond delay; Dos mode's busy loop is calibrated against the
// BIOS tick count.
std::uint16_t ReadTickCount();
inline void Delay(std::uint32_t milliseconds) { ConsolePersonality->Delay(milliseconds); }
