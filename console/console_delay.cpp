// SPDX-License-Identifier: MIT
// The millisecond delay. In Dos mode it is a busy loop whose length is
// calibrated at start-up against the BIOS timer tick (about 55 ms); in Dpmi
// mode it waits whole ticks; OS/2 sleeps instead.
#include "console/console_internal.h"
#include "platform/platform.h"

#include <climits>

namespace {

constexpr std::uintptr_t TickCountOffset = 0x46C;
constexpr std::uint32_t TickMilliseconds = 55;

// The loop whose iterations are counted: the barrier keeps the compiler
// from removing or merging them.
void Spin(std::int64_t iterations)
{
    for (std::int64_t i = 0; i < iterations; ++i) __asm__ volatile("" ::: "memory");
}

std::uint16_t WaitForTick()
{
    const std::uint16_t start = ReadTickCount();
    std::uint16_t now = start;
    while (now == start) now = ReadTickCount();
    return now;
}

} // namespace

std::uint16_t ReadTickCount()
{
    if (LowMemoryAddress == 0) return 0;
    return *reinterpret_cast<const volatile std::uint16_t*>(LowMemoryAddress + TickCountOffset);
}

void CalibrateDelay()
{
    LoopsPerMillisecond = 0;
    // A clock that does not tick would hold the calibration for ever.
    if (LowMemoryAddress == 0) return;
    const std::uint16_t noted = WaitForTick();
    while (ReadTickCount() == noted && LoopsPerMillisecond < INT32_MAX) ++LoopsPerMillisecond;
    LoopsPerMillisecond /= 70;
    for (;;) {
        const std::uint16_t tick = WaitForTick();
        Spin(std::int64_t{TickMilliseconds} * LoopsPerMillisecond);
        if (ReadTickCount() == tick) return;
        LoopsPerMillisecond = LoopsPerMillisecond - LoopsPerMillisecond / 50 - 1;
    }
}

void DelayOs2(std::uint32_t milliseconds) { DosSleep(milliseconds); }

void DelayBios(std::uint32_t milliseconds)
{
    if (LoopsPerMillisecond > 0) {
        Spin(std::int64_t{milliseconds} * LoopsPerMillisecond);
        return;
    }
    // Uncalibrated (Dpmi mode): whole ticks of the BIOS clock, rounded up.
    for (std::uint32_t waited = 0; waited < milliseconds; waited += TickMilliseconds) WaitForTick();
}
