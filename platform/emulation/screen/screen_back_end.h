// SPDX-License-Identifier: MIT
// What a back end of the screen device does: the slots the device is given
// when it is opened. A back end changes only the device record it is handed
// and the cell grid (screen_cells.h); it never calls the device.
#pragma once

#include "platform/emulation/screen/screen_cells.h"

// The largest screen the services that open the device can describe: the
// OS/2 services count rows and columns in 16 bits (up to ScreenRowsMax and
// ScreenColumnsMax), the BIOS in bytes (BiosRowsMax, BiosColumnsMax). And
// the narrowest: the BIOS's text modes are 40 or 80 columns wide
// (BiosColumnsMin), whatever the terminal's width.
struct ScreenLimits {
    std::uint16_t RowsMax;
    std::uint16_t ColumnsMax;
    std::uint16_t ColumnsMin;
};

// How each kind of device shows what the cell grid has just been told.
// The grid is changed first; the slots then bring the device up to date.
struct ScreenBackEnd {
    // Takes the device up: its size within `limits`, a blank grid, the
    // cursor. False when this kind of device is not there.
    bool (*Open)(ScreenDevice& screen, ScreenLimits limits);
    // Gives back what the open took hold of (the terminal as it was found),
    // leaving the device usable; before the process ends.
    void (*Release)(ScreenDevice& screen);
    // Releases and lets go of the device for good.
    void (*Close)(ScreenDevice& screen);
    // Refreshes CursorRow and CursorColumn from the device.
    void (*LearnCursor)(ScreenDevice& screen);
    void (*ShowCursor)(ScreenDevice& screen);
    // Cells [row, column] onwards, `count` of them, wrapping at the right edge.
    void (*ShowCells)(ScreenDevice& screen, std::uint16_t row, std::uint16_t column, std::size_t count);
    // The rectangle, inclusive, has moved up `lines` lines.
    void (*ShowScroll)(ScreenDevice& screen, std::uint16_t top, std::uint16_t left, std::uint16_t bottom,
                       std::uint16_t right, std::uint16_t lines, ScreenCell fill);
    // A key, waiting for one when `wait` is set; false when there is none.
    bool (*ReadKey)(ScreenDevice& screen, ScreenKey& key, bool wait);
};

// The grid in memory alone (screen_memory.cpp): always there, 25 by 80, on
// every host. The back ends of a host's own devices, such as its terminal,
// are the implementation's (HostScreenBackEnds, host_supplies.h).
extern const ScreenBackEnd MemoryScreenBackEnd;
// Makes `screen` an in-memory screen of `rows` by `columns`, each clamped
// to 1..256 as a BIOS screen, blank, the cursor in the upper-left corner,
// no keys queued.
void OpenMemoryScreen(ScreenDevice& screen, std::uint16_t rows, std::uint16_t columns);
