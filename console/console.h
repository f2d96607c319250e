// SPDX-License-Identifier: MIT
// The console driver: the standard input and output channels on the text
// screen and keyboard. Text written to OutputChannel goes straight onto the
// screen at the cursor, never to handle 1.
#pragma once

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

// The console module's initialiser, the module table's second entry.
void InitialiseConsole();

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

// Adapters over the OS/2 services (Os2 mode) and the BIOS (Dos and Dpmi).
void QueryCursor(std::uint16_t& row, std::uint16_t& column);
void PlaceCursor(std::uint16_t row, std::uint16_t column);
void ScrollWindowUp(std::uint16_t top, std::uint16_t left, std::uint16_t bottom, std::uint16_t right,
                    std::uint16_t lines, const std::uint8_t* cell);
// Writes a run of characters at a position without moving the cursor.
void WriteRun(const std::uint8_t* text, std::uint16_t length, std::uint16_t row, std::uint16_t column);
std::uint8_t ReadKeyCode();

// Dos mode's busy-loop delay, calibrated against the BIOS tick count.
void CalibrateDelay();
std::uint16_t ReadTickCount();
void Delay(std::uint32_t milliseconds);
