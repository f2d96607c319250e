// SPDX-License-Identifier: MIT
// The screen device's record: a grid of character and attribute cells with
// a cursor, and what its back ends keep beside it. The cells are the screen
// as this program wrote it. On the terminal they also let a scroll of a
// narrow window be redrawn, since a terminal can only scroll whole lines by
// itself.
#pragma once

#include "platform/emulation/screen/screen_bytes.h"

#include <cstddef>
#include <cstdint>

struct ScreenBackEnd;

struct ScreenCell {
    std::uint8_t Character;
    std::uint8_t Attribute;
};

// The screen the BIOS can describe: rows and columns are bytes in its
// registers and its data area, so neither count goes beyond 256 in the DOS
// and DPMI modes.
constexpr std::uint16_t BiosRowsMax = 256;
constexpr std::uint16_t BiosColumnsMax = 256;
// Its narrowest text mode has 40 columns.
constexpr std::uint16_t BiosColumnsMin = 40;
// The largest screen of cells kept. The OS/2 services count in 16 bits and
// take the terminal's real size up to this; a terminal larger still is
// drawn on relatively beyond it.
constexpr std::uint16_t ScreenRowsMax = 1024;
constexpr std::uint16_t ScreenColumnsMax = 1024;
// The console that writes on this screen keeps its window's corners in a
// byte each, so no window reaches a column or a row beyond 256 whatever
// the services report. On a wider terminal the screen is drawn on
// relatively, as beyond the BIOS's edge: the line then goes on to the
// terminal's own right edge instead of wrapping at the window's. On a
// taller one, too: the window's scroll at its bottom row would otherwise
// scroll only the top of the terminal, and its cursor could not follow
// the terminal's below row 256.
constexpr std::uint16_t WindowColumnsMax = 256;
constexpr std::uint16_t WindowRowsMax = 256;
// A screen whose size cannot be learnt is the PC's usual one.
constexpr std::uint16_t ScreenRowsDefault = 25;
constexpr std::uint16_t ScreenColumnsDefault = 80;
// Light grey on black: the attribute of a blank screen.
constexpr std::uint8_t ScreenAttributeNormal = 0x07;

// A key as the PC keyboard reports it: the character (0 for a function key,
// 0xE0 for the grey cursor keys) and the scan code.
struct ScreenKey {
    std::uint8_t Character;
    std::uint8_t ScanCode;
};
// What a read that must wait answers when no key can come any more: Enter
// ends whatever line was being read.
constexpr ScreenKey EnterKey{13, 0x1C};

// Keys queued for the in-memory screen (by tests).
constexpr std::size_t QueuedKeysMax = 256;

// On a page of its own, with the cells right after the few fields: the PC's
// usual screen of 80 by 25 and everything else a run uses of the device lie
// on that one page.
struct alignas(4096) ScreenDevice {
    const ScreenBackEnd* BackEnd; // null until the device is opened
    std::uint16_t Rows;
    std::uint16_t Columns;
    std::uint16_t CursorRow;
    std::uint16_t CursorColumn;

    // Terminal only.
    int Terminal;          // the handle of /dev/tty
    bool Escapes;          // TERM names a terminal that takes escape sequences
    bool Muted;            // a background run with tostop set: nothing is written
    // Whether the screen's rows and columns are the terminal's own, so that
    // a named position lands where the services mean it: not so on a
    // terminal taller or wider than any console window, nor on one narrower
    // than the screen the services describe. Such a terminal is drawn on
    // relatively, and its wrapping and scrolling are its own.
    bool Addressable;
    // Whether CursorRow and CursorColumn are where the terminal's cursor
    // is. When they are not (no answer, no question, or a cursor beyond
    // what the services can address), the cursor the services report is
    // one of this program's own, and output is drawn relative to where the
    // terminal's cursor really is: RealRow and RealColumn say where that is
    // in the services' coordinates (RealColumn == Columns: just past the
    // right edge, the terminal's own wrap still to come).
    bool CursorKnown;
    int RealRow;
    int RealColumn;
    ByteQueue Pending; // bytes from the terminal not yet taken as keys

    // In-memory screen only.
    std::size_t QueuedKeyCount;

    ScreenCell Cells[ScreenRowsMax * ScreenColumnsMax];

    ScreenKey QueuedKeys[QueuedKeysMax]; // in-memory screen only
};
static_assert(offsetof(ScreenDevice, Cells) + sizeof(ScreenCell) * ScreenRowsDefault * ScreenColumnsDefault <= 4096,
              "the usual screen's cells share the page of the device's fields");

// The cell grid itself, shared by the device and its back ends.
inline ScreenCell& CellAt(ScreenDevice& screen, std::uint16_t row, std::uint16_t column)
{
    // Rows are packed at the screen's own width, so a small screen touches
    // only the first few pages of the grid.
    return screen.Cells[static_cast<std::size_t>(row) * screen.Columns + column];
}
// Every cell of the screen's rows and columns blank, in attribute 7.
void BlankCells(ScreenDevice& screen);
