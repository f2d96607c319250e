// SPDX-License-Identifier: MIT
// The in-memory screen: the cell grid is all there is, so showing a change
// costs nothing. Keys come from a queue that tests fill.
#include "platform/linux/screen/screen_device.h"

namespace {

// No outside device moves the cursor here, so CursorRow and CursorColumn are already current.
void LearnNothing(ScreenDevice&) {}
void ShowNoCursor(ScreenDevice&) {}
void ShowNoCells(ScreenDevice&, std::uint16_t, std::uint16_t, std::size_t) {}
void ShowNoScroll(ScreenDevice&, std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t,
                  ScreenCell)
{
}

bool ReadQueuedKey(ScreenDevice& screen, ScreenKey& key, bool wait)
{
    // When not waiting, an empty queue leaves `key` unwritten.
    if (screen.QueuedKeyCount == 0) {
        if (!wait) return false;
        key = EnterKey;
        return true;
    }
    key = screen.QueuedKeys[0];
    --screen.QueuedKeyCount;
    // The count is already lowered, so `i + 1` stops at the old last key: with three queued, slots
    // 1 and 2 move to 0 and 1.
    for (std::size_t i = 0; i < screen.QueuedKeyCount; ++i) screen.QueuedKeys[i] = screen.QueuedKeys[i + 1];
    return true;
}

std::uint16_t Clamp(std::uint16_t value, std::uint16_t limit)
{
    // Zero becomes 1 so that the grid has at least one cell; 300 against a limit of 256 gives 256.
    if (value == 0) return 1;
    return value > limit ? limit : value;
}

} // namespace

const ScreenBackEnd MemoryScreenBackEnd = {
    .LearnCursor = LearnNothing,
    .ShowCursor = ShowNoCursor,
    .ShowCells = ShowNoCells,
    .ShowScroll = ShowNoScroll,
    .ReadKey = ReadQueuedKey,
};

void UseMemoryScreen(std::uint16_t rows, std::uint16_t columns)
{
    // Comes first, since forgetting the device afterwards would undo the setup below.
    CloseScreen();
    Screen.Kind = ScreenKind::Memory;
    Screen.Rows = Clamp(rows, BiosRowsMax);
    Screen.Columns = Clamp(columns, BiosColumnsMax);
    Screen.CursorRow = 0;
    Screen.CursorColumn = 0;
    BlankCells(Screen);
}

void QueueMemoryKey(ScreenKey key)
{
    // A key that finds the queue full is dropped without notice.
    if (Screen.QueuedKeyCount < QueuedKeysMax) Screen.QueuedKeys[Screen.QueuedKeyCount++] = key;
}
