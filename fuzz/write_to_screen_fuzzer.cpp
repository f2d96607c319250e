// SPDX-License-Identifier: MIT
// WriteToScreen on the in-memory screen with arbitrary bytes, screen size,
// window, cursor and platform path (OS/2 video services or the BIOS).
//
// Every request the driver makes of the platform is checked on its way:
// writing a run, scrolling and placing the cursor must stay on the screen,
// and, when the cursor started inside the window, inside the window. The
// screen's cells outside the window must be left alone, and the cursor must
// end inside the window. A run of backspaces moves the cursor left and stops
// at the window's left edge.
//
// Input: rows, columns, window top, left, bottom, right, cursor row and
// column (each one byte, folded into range), a flag byte (bit 0: BIOS path)
// and the attribute; the rest is the text.
#include "console/console_internal.h"
#include "lifetime/heap.h"
#include "lifetime/startup_state.h"
#include "lifetime/stops.h"
#include "platform/platform.h"
#include "platform/emulation/screen/screen_device.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct Bounds {
    unsigned Top, Left, Bottom, Right;
};

struct Watch {
    unsigned Rows = 0;
    unsigned Columns = 0;
    Bounds Allowed{}; // the screen, or the window when the cursor started in it
    int Requests = 0;
};

Watch Seen;
// The watched table, and the one it was made from, which carries the calls out.
PlatformServices Watched;
const PlatformServices* Beneath = nullptr;

[[noreturn]] void Fail(const char* what, unsigned a, unsigned b, unsigned c, unsigned d)
{
    std::fprintf(stderr, "%s (%u, %u, %u, %u); allowed rows %u-%u, columns %u-%u\n", what, a, b, c, d,
                 Seen.Allowed.Top, Seen.Allowed.Bottom, Seen.Allowed.Left, Seen.Allowed.Right);
    std::abort();
}

void CheckRun(unsigned row, unsigned column, unsigned length)
{
    ++Seen.Requests;
    const Bounds& a = Seen.Allowed;
    if (length == 0) Fail("empty run", row, column, length, 0);
    if (row < a.Top || row > a.Bottom || column < a.Left || column + length - 1 > a.Right) {
        Fail("run written outside", row, column, length, 0);
    }
}

void CheckScroll(unsigned top, unsigned left, unsigned bottom, unsigned right, unsigned lines)
{
    ++Seen.Requests;
    const Bounds& a = Seen.Allowed;
    if (lines != 1) Fail("scroll by other than one line", top, left, bottom, lines);
    if (top < a.Top || bottom > a.Bottom || left < a.Left || right > a.Right || top > bottom || left > right) {
        Fail("scroll outside", top, left, bottom, right);
    }
}

void CheckCursor(unsigned row, unsigned column)
{
    ++Seen.Requests;
    const Bounds& a = Seen.Allowed;
    if (row < a.Top || row > a.Bottom || column < a.Left || column > a.Right) Fail("cursor placed outside", row, column, 0, 0);
}

std::uint16_t WatchedWrite(const char* text, std::uint16_t length, std::uint16_t row, std::uint16_t column,
                           const std::uint8_t* attribute, std::uint16_t vio)
{
    CheckRun(row, column, length);
    return Beneath->VioWrtCharStrAtt(text, length, row, column, attribute, vio);
}

std::uint16_t WatchedScroll(std::uint16_t top, std::uint16_t left, std::uint16_t bottom, std::uint16_t right,
                            std::uint16_t lines, const std::uint8_t* cell, std::uint16_t vio)
{
    CheckScroll(top, left, bottom, right, lines);
    return Beneath->VioScrollUp(top, left, bottom, right, lines, cell, vio);
}

std::uint16_t WatchedPlace(std::uint16_t row, std::uint16_t column, std::uint16_t vio)
{
    CheckCursor(row, column);
    return Beneath->VioSetCurPos(row, column, vio);
}

void WatchedVideo(Registers& r)
{
    switch (HighByte(r.Eax)) {
    case 0x02: CheckCursor(HighByte(r.Edx), LowByte(r.Edx)); break;
    case 0x06: CheckScroll(HighByte(r.Ecx), LowByte(r.Ecx), HighByte(r.Edx), LowByte(r.Edx), LowByte(r.Eax)); break;
    case 0x13: CheckRun(HighByte(r.Edx), LowByte(r.Edx), LowWord(r.Ecx)); break;
    default: break;
    }
    Beneath->VideoInterrupt(r);
}

unsigned Fold(std::uint8_t value, unsigned low, unsigned high) { return low + value % (high - low + 1); }

constexpr ScreenCell Marker{0xFE, 0x5A};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InstallComposition(ProgramParts);
    Beneath = Platform;
    Watched = *Beneath;
    Watched.VioWrtCharStrAtt = WatchedWrite;
    Watched.VioScrollUp = WatchedScroll;
    Watched.VioSetCurPos = WatchedPlace;
    Watched.VideoInterrupt = WatchedVideo;
    Platform = &Watched;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 10 || size - 10 > 0xFFFF) return -1;
    const unsigned rows = Fold(data[0], 1, 60);
    const unsigned columns = Fold(data[1], 1, 140);
    const unsigned top = Fold(data[2], 0, rows - 1);
    const unsigned bottom = Fold(data[4], top, rows - 1);
    const unsigned left = Fold(data[3], 0, columns - 1);
    const unsigned right = Fold(data[5], left, columns - 1);
    const unsigned cursorRow = Fold(data[6], 0, rows - 1);
    const unsigned cursorColumn = Fold(data[7], 0, columns - 1);
    const bool bios = (data[8] & 1) != 0;
    const std::uint8_t* text = data + 10;
    const auto count = static_cast<std::uint16_t>(size - 10);

    UseMemoryScreen(static_cast<std::uint16_t>(rows), static_cast<std::uint16_t>(columns));
    for (unsigned r = 0; r < rows; ++r) {
        for (unsigned c = 0; c < columns; ++c) {
            CellAt(Screen, static_cast<std::uint16_t>(r), static_cast<std::uint16_t>(c)) = Marker;
        }
    }
    ScreenPlaceCursor(static_cast<std::uint16_t>(cursorRow), static_cast<std::uint16_t>(cursorColumn));
    ChoosePersonality(bios ? PlatformKind::Dos : PlatformKind::Os2);
    ScreenRows = static_cast<std::uint16_t>(rows);
    ScreenColumns = static_cast<std::uint16_t>(columns);
    WindowTopLeft = static_cast<std::uint16_t>(top << 8 | left);
    WindowBottomRight = static_cast<std::uint16_t>(bottom << 8 | right);
    CurrentAttribute = data[9];

    const bool startedInside =
        cursorRow >= top && cursorRow <= bottom && cursorColumn >= left && cursorColumn <= right;
    Seen = Watch{};
    Seen.Rows = rows;
    Seen.Columns = columns;
    Seen.Allowed = startedInside ? Bounds{top, left, bottom, right} : Bounds{0, 0, rows - 1, columns - 1};

    WriteToScreen(text, count);

    const unsigned endRow = Screen.CursorRow;
    const unsigned endColumn = Screen.CursorColumn;
    if (endRow >= rows || endColumn >= columns) Fail("cursor off the screen", endRow, endColumn, 0, 0);
    if (!startedInside) return 0;

    if (endRow < top || endRow > bottom || endColumn < left || endColumn > right) {
        Fail("cursor left the window", endRow, endColumn, 0, 0);
    }
    for (unsigned r = 0; r < rows; ++r) {
        for (unsigned c = 0; c < columns; ++c) {
            if (r >= top && r <= bottom && c >= left && c <= right) continue;
            const ScreenCell cell = CellAt(Screen, static_cast<std::uint16_t>(r), static_cast<std::uint16_t>(c));
            if (cell.Character != Marker.Character || cell.Attribute != Marker.Attribute) {
                Fail("cell outside the window changed", r, c, cell.Character, cell.Attribute);
            }
        }
    }
    bool onlyBackspaces = count > 0;
    for (std::uint16_t i = 0; i < count; ++i) onlyBackspaces = onlyBackspaces && text[i] == 8;
    if (onlyBackspaces) {
        const unsigned want = cursorColumn >= left + count ? cursorColumn - count : left;
        if (endRow != cursorRow || endColumn != want) Fail("backspaces moved the cursor to", endRow, endColumn, want, 0);
    }
    return 0;
}
