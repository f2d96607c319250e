// SPDX-License-Identifier: MIT
// The one text screen behind the OS/2 video and keyboard services and the
// BIOS video and keyboard interrupts: a grid of character and attribute
// cells with a cursor, shown on the host's own device when there is one
// (on Linux the user's terminal), and kept in memory only when there is
// none. The device holds the
// back end it was opened with (screen_back_end.h) and shows every change
// of its cells (screen_cells.h) through it.
#pragma once

#include "platform/emulation/screen/screen_back_end.h"

#include <span>

// The device, zero at load; opened on first use.
extern ScreenDevice Screen;

// What the device is told when it is opened: the back ends to try, in
// order (the last one always opens), and the largest screen the services
// that open it can describe.
struct ScreenOpening {
    std::span<const ScreenBackEnd* const> BackEnds;
    ScreenLimits Limits;
};

// The device as `opening` says, on first use: the first of its back ends
// that is there. Once open, it stays so until CloseScreen.
ScreenDevice& OpenScreen(const ScreenOpening& opening);

// Operations of the services on the opened device (an unopened one does
// nothing), in screen coordinates counted from 0.
void ScreenLearnCursor(std::uint16_t& row, std::uint16_t& column);
void ScreenPlaceCursor(std::uint16_t row, std::uint16_t column);
// Writes the characters at (row, column) in one attribute, going on at the
// start of the next row past the right edge and stopping at the screen's
// end. Leaves the cursor where it is.
void ScreenWriteRun(const std::uint8_t* text, std::size_t length, std::uint16_t row, std::uint16_t column,
                    std::uint8_t attribute);
// Moves the rectangle (inclusive, clipped to the screen) up by `lines`,
// filling the lines uncovered with `fill`; as many lines as the rectangle
// has, or more, blank it.
void ScreenScrollUp(std::uint16_t top, std::uint16_t left, std::uint16_t bottom, std::uint16_t right,
                    std::uint16_t lines, ScreenCell fill);
bool ScreenReadKey(ScreenKey& key, bool wait);

// The in-memory screen, chosen by hand for tests, fuzzers and benchmarks
// (screen_memory_use.cpp): `rows` by `columns` (each clamped to 256, as a
// BIOS screen) of blanks in attribute 7, the cursor in the upper-left
// corner, no keys queued.
void UseMemoryScreen(std::uint16_t rows, std::uint16_t columns);
// Queues a key for the in-memory screen's keyboard. With none queued, a
// waiting read answers Enter, so that a line read ends rather than waiting
// forever for a keyboard nobody can reach.
void QueueMemoryKey(ScreenKey key);
// The device as opened with this back end, which opened it already, without
// trying others (UseMemoryScreen).
void AdoptScreenBackEnd(const ScreenBackEnd* backEnd);
// Forgets the device: the next use opens it anew.
void CloseScreen();
// Gives the terminal back as it was found before the process ends: an
// answer still owed is taken if it has come, the mode is restored, and
// bytes typed meanwhile go back to the terminal's input. The device sets
// it as the process's exit hook (SetExitHook, host_supplies.h) when it
// opens.
void ReleaseScreenForExit();
