// SPDX-License-Identifier: MIT
// The clock, the timer tick and DosSleep.
#include "platform/windows/windows_internal.h"

std::uint64_t HostMicrosecondsOfDay()
{
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const std::uint64_t ticks = (std::uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime; // 100 ns
    constexpr std::uint64_t TicksPerDay = std::uint64_t{864000000000};
    return (ticks % TicksPerDay) / 10;
}

namespace {

void (*Tick)() = nullptr;

// The timer queue's thread calls this; the tick only counts, as the PC's
// timer interrupt does.
void CALLBACK RunTick(void*, BOOLEAN)
{
    if (Tick != nullptr) Tick();
}

} // namespace

void HostStartTimer(std::uint32_t microseconds, void (*tick)())
{
    Tick = tick;
    DWORD period = microseconds / 1000;
    if (period == 0) period = 1;
    HANDLE timer = nullptr;
    CreateTimerQueueTimer(&timer, nullptr, RunTick, nullptr, period, period, WT_EXECUTEINTIMERTHREAD);
}

std::uint32_t WindowsDosSleep(std::uint32_t milliseconds)
{
    Sleep(milliseconds);
    return 0;
}
