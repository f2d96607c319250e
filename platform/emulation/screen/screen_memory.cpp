// SPDX-License-Identifier: MIT
// The in-memory screen: the cell grid is all there is, so showing a change
// costs nothing. Keys come from a queue that tests fill.
#include "platform/emulation/screen/screen_back_end.h"

namespace {

void LetGoOfNothing(ScreenDevice&) {}
void LearnNothing(ScreenDevice&) {}
void ShowNoCursor(ScreenDevice&) {}
void ShowNoCells(ScreenDevice&, std::uint16_t, std::uint16_t, std::size_t) {}
void ShowNoScroll(ScreenDevice&, std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t,
                  ScreenCell)
{
}

bool ReadQueuedKey(ScreenDevice& screen, ScreenKey& key, bool wait)
{
    if (screen.QueuedKeyCount == 0) {
        if (!wait) return false;
        key = EnterKey;
        return true;
    }
    key = screen.QueuedKeys[0];
    --screen.QueuedKeyCount;
    for (std::size_t i = 0; i < screen.QueuedKeyCount; ++i) screen.QueuedKeys[i] = screen.QueuedKeys[i + 1];
    return true;
}

std::uint16_t Clamp(std::uint16_t value, std::uint16_t limit)
{
    if (value == 0) return 1;
    return value > limit ? limit : value;
}

// The PC's usual screen, whatever the services could describe.
bool OpenUsualSize(ScreenDevice& screen, ScreenLimits)
{
    OpenMemoryScreen(screen, ScreenRowsDefault, ScreenColumnsDefault);
    return true;
}

} // namespace

const ScreenBackEnd MemoryScreenBackEnd = {
    .Open = OpenUsualSize,
    .Release = LetGoOfNothing,
    .Close = LetGoOfNothing,
    .LearnCursor = LearnNothing,
    .ShowCursor = ShowNoCursor,
    .ShowCells = ShowNoCells,
    .ShowScroll = ShowNoScroll,
    .ReadKey = ReadQueuedKey,
};

void OpenMemoryScreen(ScreenDevice& screen, std::uint16_t rows, std::uint16_t columns)
{
    screen.Rows = Clamp(rows, BiosRowsMax);
    screen.Columns = Clamp(columns, BiosColumnsMax);
    screen.CursorRow = 0;
    screen.CursorColumn = 0;
    ReleaseBytes(screen.Pending);
    screen.QueuedKeyCount = 0;
    BlankCells(screen);
}
