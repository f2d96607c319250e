// SPDX-License-Identifier: MIT
// The console driver: the standard input and output channels on the text
// screen and keyboard. Text written to OutputChannel goes straight onto the
// screen at the cursor, never to handle 1.
#pragma once

#include <cstdint>

// The console module's initialiser, the module table's second entry: reads
// the screen's size and takes over InputChannel and OutputChannel.
void InitialiseConsole();

// The console's halves of the personalities: the OS/2 video, keyboard and
// sleep services (Os2), the BIOS interrupts and a busy loop (Dos and Dpmi).
void ReadScreenSizeOs2();
void ReadScreenSizeBios();
void CalibrateDelay();
void QueryCursorOs2(std::uint16_t& row, std::uint16_t& column);
void QueryCursorBios(std::uint16_t& row, std::uint16_t& column);
void PlaceCursorOs2(std::uint16_t row, std::uint16_t column);
void PlaceCursorBios(std::uint16_t row, std::uint16_t column);
void ScrollWindowUpOs2(std::uint16_t top, std::uint16_t left, std::uint16_t bottom, std::uint16_t right,
                       std::uint16_t lines, const std::uint8_t* cell);
void ScrollWindowUpBios(std::uint16_t top, std::uint16_t left, std::uint16_t bottom, std::uint16_t right,
                        std::uint16_t lines, const std::uint8_t* cell);
void WriteRunOs2(const std::uint8_t* text, std::uint16_t length, std::uint16_t row, std::uint16_t column);
void WriteRunBios(const std::uint8_t* text, std::uint16_t length, std::uint16_t row, std::uint16_t column);
void ReadKeyOs2(std::uint8_t& character, std::uint8_t& scanCode);
void ReadKeyBios(std::uint8_t& character, std::uint8_t& scanCode);
void DelayOs2(std::uint32_t milliseconds);
void DelayBios(std::uint32_t milliseconds);

// The console's operations that differ between the platforms: the screen's
// size, the delay's calibration (null where the delay needs none), the
// cursor, scrolling, writing a run of characters at a position, one key and
// the millisecond delay.
struct ConsoleOperations {
    void (*ReadScreenSize)();
    void (*CalibrateDelay)();
    void (*QueryCursor)(std::uint16_t& row, std::uint16_t& column);
    void (*PlaceCursor)(std::uint16_t row, std::uint16_t column);
    void (*ScrollWindowUp)(std::uint16_t top, std::uint16_t left, std::uint16_t bottom, std::uint16_t right,
                           std::uint16_t lines, const std::uint8_t* cell);
    void (*WriteRun)(const std::uint8_t* text, std::uint16_t length, std::uint16_t row, std::uint16_t column);
    void (*ReadKey)(std::uint8_t& character, std::uint8_t& scanCode);
    void (*Delay)(std::uint32_t milliseconds);
};
// The table of the personality in use; none until the runtime has started.
extern const ConsoleOperations* ConsolePersonality;
