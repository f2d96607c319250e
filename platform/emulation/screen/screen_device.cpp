// SPDX-License-Identifier: MIT
// The screen's cell grid and the operations every service is made of. The
// grid is always changed first; the back end the device was opened with
// then shows the change.
#include "platform/emulation/screen/screen_device.h"

#include "platform/emulation/host_supplies.h"

ScreenDevice Screen;

namespace {

// Whether the device is open, kept apart from it among the small
// variables: the first touch of the device's own page is then the open's
// write, not a read that maps a page of zeros only for the write to copy
// it straight after.
bool ScreenOpened = false;

} // namespace

ScreenDevice& OpenScreen(const ScreenOpening& opening)
{
    if (ScreenOpened) return Screen;
    for (const ScreenBackEnd* backEnd : opening.BackEnds) {
        if (!backEnd->Open(Screen, opening.Limits)) continue;
        Screen.BackEnd = backEnd;
        ScreenOpened = true;
        SetExitHook(ReleaseScreenForExit);
        break;
    }
    return Screen;
}

void AdoptScreenBackEnd(const ScreenBackEnd* backEnd)
{
    Screen.BackEnd = backEnd;
    ScreenOpened = backEnd != nullptr;
}

void CloseScreen()
{
    if (Screen.BackEnd != nullptr) Screen.BackEnd->Close(Screen);
    Screen.BackEnd = nullptr;
    ScreenOpened = false;
    ReleaseBytes(Screen.Pending);
    Screen.QueuedKeyCount = 0;
}

void ReleaseScreenForExit()
{
    if (Screen.BackEnd != nullptr) Screen.BackEnd->Release(Screen);
}

void ScreenLearnCursor(std::uint16_t& row, std::uint16_t& column)
{
    ScreenDevice& screen = Screen;
    if (screen.BackEnd == nullptr) return;
    screen.BackEnd->LearnCursor(screen);
    row = screen.CursorRow;
    column = screen.CursorColumn;
}

void ScreenPlaceCursor(std::uint16_t row, std::uint16_t column)
{
    ScreenDevice& screen = Screen;
    if (screen.BackEnd == nullptr || row >= screen.Rows || column >= screen.Columns) return;
    screen.CursorRow = row;
    screen.CursorColumn = column;
    screen.BackEnd->ShowCursor(screen);
}

void ScreenWriteRun(const std::uint8_t* text, std::size_t length, std::uint16_t row, std::uint16_t column,
                    std::uint8_t attribute)
{
    ScreenDevice& screen = Screen;
    if (screen.BackEnd == nullptr || row >= screen.Rows || column >= screen.Columns) return;
    const std::size_t room = static_cast<std::size_t>(screen.Rows - row) * screen.Columns - column;
    const std::size_t count = length < room ? length : room;
    if (count == 0) return;
    std::uint16_t r = row;
    std::uint16_t c = column;
    for (std::size_t i = 0; i < count; ++i) {
        CellAt(screen, r, c) = ScreenCell{text[i], attribute};
        if (++c == screen.Columns) {
            c = 0;
            ++r;
        }
    }
    screen.BackEnd->ShowCells(screen, row, column, count);
}

void ScreenScrollUp(std::uint16_t top, std::uint16_t left, std::uint16_t bottom, std::uint16_t right,
                    std::uint16_t lines, ScreenCell fill)
{
    ScreenDevice& screen = Screen;
    if (screen.BackEnd == nullptr) return;
    if (bottom >= screen.Rows) bottom = static_cast<std::uint16_t>(screen.Rows - 1);
    if (right >= screen.Columns) right = static_cast<std::uint16_t>(screen.Columns - 1);
    if (lines == 0 || top > bottom || left > right) return;
    const std::uint16_t height = static_cast<std::uint16_t>(bottom - top + 1);
    if (lines > height) lines = height;
    for (std::uint16_t row = top; row <= bottom; ++row) {
        const bool uncovered = row + lines > bottom;
        for (std::uint16_t column = left; column <= right; ++column) {
            CellAt(screen, row, column) =
                uncovered ? fill : CellAt(screen, static_cast<std::uint16_t>(row + lines), column);
        }
    }
    screen.BackEnd->ShowScroll(screen, top, left, bottom, right, lines, fill);
}

bool ScreenReadKey(ScreenKey& key, bool wait)
{
    ScreenDevice& screen = Screen;
    return screen.BackEnd != nullptr && screen.BackEnd->ReadKey(screen, key, wait);
}
