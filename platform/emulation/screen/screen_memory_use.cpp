// SPDX-License-Identifier: MIT
// The in-memory screen chosen by hand, for tests, fuzzers and benchmarks
// that look at the cells a program wrote, and its keyboard queue.
#include "platform/emulation/screen/screen_device.h"

void UseMemoryScreen(std::uint16_t rows, std::uint16_t columns)
{
    CloseScreen();
    OpenMemoryScreen(Screen, rows, columns);
    AdoptScreenBackEnd(&MemoryScreenBackEnd);
}

void QueueMemoryKey(ScreenKey key)
{
    if (Screen.QueuedKeyCount < QueuedKeysMax) Screen.QueuedKeys[Screen.QueuedKeyCount++] = key;
}
