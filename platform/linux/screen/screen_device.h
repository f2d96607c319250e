// SPDX-License-Identifier: MIT
// The one text screen behind the OS/2 video and keyboard services and the
// BIOS video and keyboard interrupts: a grid of character and attribute
// cells with a cursor, shown on the user's terminal when the process has
// one, and kept in memory only when it has none.
//
// The cells are the screen as this program wrote it. On the terminal they
// also let a scroll of a narrow window be redrawn, since a terminal can
// only scroll whole lines by itself.
#pragma once

#include <cstddef>
#include <cstdint>

struct ScreenCell {
    std::uint8_t Character;
    std::uint8_t Attribute;
};

// The screen the BIOS can describe: rows and columns are bytes in its
// registers and its data area, so neither count goes beyond 256 in the DOS
// and DPMI personalities.
constexpr std::uint16_t BiosRowsMax = 256;
constexpr std::uint16_t BiosColumnsMax = 256;
// The largest screen of cells kept. The OS/2 services count in 16 bits and
// take the terminal's real size up to this; a terminal larger still is
// drawn on relatively beyond it.
constexpr std::uint16_t ScreenRowsMax = 1024;
constexpr std::uint16_t ScreenColumnsMax = 1024;
// The console that writes on this screen keeps its window's corners in a
// byte each, so no window reaches a column beyond 256 whatever the services
// report. On a wider terminal the screen is drawn on relatively, as beyond
// the BIOS's edge: the line then goes on to the terminal's own right edge
// instead of wrapping at the window's.
constexpr std::uint16_t WindowColumnsMax = 256;
// A screen whose size cannot be learnt is the PC's usual one.
constexpr std::uint16_t ScreenRowsDefault = 25;
constexpr std::uint16_t ScreenColumnsDefault = 80;
// Light grey on black: the attribute of a blank screen.
constexpr std::uint8_t ScreenAttributeNormal = 0x07;

enum class ScreenKind : std::uint8_t { Unopened, Memory, Terminal };

// A key as the PC keyboard reports it: the character (0 for a function key,
// 0xE0 for the grey cursor keys) and the scan code.
struct ScreenKey {
    std::uint8_t Character;
    std::uint8_t ScanCode;
};
// What a read that must wait answers when no key can come any more: Enter
// ends whatever line was being read.
constexpr ScreenKey EnterKey{13, 0x1C};

// Bytes that came from the terminal and are not yet taken as keys.
constexpr std::size_t PendingInputBytes = 256;

// Keys queued for the in-memory screen (by tests).
constexpr std::size_t QueuedKeysMax = 256;

struct ScreenDevice {
    ScreenKind Kind;
    std::uint16_t Rows;
    std::uint16_t Columns;
    std::uint16_t CursorRow;
    std::uint16_t CursorColumn;

    // Terminal only.
    int Terminal;          // the handle of /dev/tty
    bool Escapes;          // TERM names a terminal that takes escape sequences
    bool Muted;            // a background run with tostop set: nothing is written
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
    std::uint8_t Pending[PendingInputBytes];
    std::size_t PendingCount;

    // In-memory screen only.
    ScreenKey QueuedKeys[QueuedKeysMax];
    std::size_t QueuedKeyCount;

    ScreenCell Cells[ScreenRowsMax * ScreenColumnsMax];
};

// The device, zero at load; opened on first use.
extern ScreenDevice Screen;

// How each kind of device shows what the cell grid has just been told.
// The grid is changed first; the slots then bring the device up to date.
struct ScreenBackEnd {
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

extern const ScreenBackEnd MemoryScreenBackEnd; // screen_memory.cpp
extern const ScreenBackEnd TerminalBackEnd;     // screen_terminal.cpp

// Opens the user's terminal as the screen, asking it where its cursor is;
// false when there is none.
bool OpenTerminalScreen(ScreenDevice& screen); // screen_terminal.cpp
// Gives the terminal back as it was found (see ReleaseScreenForExit).
void ReleaseTerminalScreen(ScreenDevice& screen); // screen_terminal.cpp

// The device, opened on first use: the terminal, or else the in-memory screen.
ScreenDevice& OpenScreen();

// Operations of the services, in screen coordinates counted from 0.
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

// The cell grid itself, shared by both kinds of device.
inline ScreenCell& CellAt(ScreenDevice& screen, std::uint16_t row, std::uint16_t column)
{
    // Rows are packed at the screen's own width, so a small screen touches
    // only the first few pages of the grid.
    return screen.Cells[static_cast<std::size_t>(row) * screen.Columns + column];
}
void BlankCells(ScreenDevice& screen);

// The in-memory screen, for a process without a terminal and for tests:
// `rows` by `columns` (each clamped to 256, as a BIOS screen) of blanks in attribute
// 7, the cursor in the upper-left corner, no keys queued.
void UseMemoryScreen(std::uint16_t rows, std::uint16_t columns);
// Queues a key for the in-memory screen's keyboard. With none queued, a
// waiting read answers Enter, so that a line read ends rather than waiting
// forever for a keyboard nobody can reach.
void QueueMemoryKey(ScreenKey key);
// Forgets the device: the next use opens it anew.
void CloseScreen();
// Gives the terminal back as it was found before the process ends: an
// answer still owed is taken if it has come, the mode is restored, and
// bytes typed meanwhile go back to the terminal's input.
void ReleaseScreenForExit();
