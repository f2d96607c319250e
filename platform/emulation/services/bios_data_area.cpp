// SPDX-License-Identifier: MIT
// The lowest 4 KB of memory as the DOS and DPMI modes see it: the
// BIOS data area with the screen's shape and the timer tick count. The
// count is advanced by the host's timer (HostStartTimer) about 18.2 times
// a second, as the PC's timer interrupt does, from the first mapping to the
// end of the run.
#include "platform/emulation/services/screen_services.h"

#include "platform/emulation/host_supplies.h"
#include "platform/emulation/screen/screen_device.h"

namespace {

// Offsets in the BIOS data area.
constexpr std::size_t VideoModeOffset = 0x449;   // byte
constexpr std::size_t ColumnsOffset = 0x44A;     // word
constexpr std::size_t TickCountOffset = 0x46C;   // double word
constexpr std::size_t MidnightOffset = 0x470;    // byte, set when the count passes midnight
constexpr std::size_t RowsMinusOneOffset = 0x484; // byte

// The PC timer's rate, 1193182 Hz divided by 65536, and its ticks in a day.
constexpr std::uint32_t TickMicroseconds = 54925;
constexpr std::uint32_t TicksPerDay = 0x1800B0;

// Words, so that the tick count is one aligned word the timer can change
// in one store.
alignas(4096) std::uint32_t LowMemory[1024];

std::uint8_t* LowBytes() { return reinterpret_cast<std::uint8_t*>(LowMemory); }

volatile std::uint32_t& TickCount() { return reinterpret_cast<volatile std::uint32_t&>(LowMemory[TickCountOffset / 4]); }

void AdvanceTick()
{
    std::uint32_t ticks = TickCount() + 1;
    if (ticks >= TicksPerDay) {
        ticks = 0;
        LowBytes()[MidnightOffset] = 1;
    }
    TickCount() = ticks;
}

// The count starts from the time of day in UTC. Only its steps matter to
// the runtime (it times its delay loop by them), so the local time zone
// need not be loaded for it.
std::uint32_t TicksSinceMidnight()
{
    return static_cast<std::uint32_t>(HostMicrosecondsOfDay() / TickMicroseconds);
}

void StartTicking()
{
    TickCount() = TicksSinceMidnight();
    HostStartTimer(TickMicroseconds, AdvanceTick);
}

} // namespace

std::uintptr_t HostMapLowMemory()
{
    static bool mapped = false;
    if (!mapped) {
        mapped = true;
        const ScreenDevice& screen = OpenServicesScreen();
        const bool wide = screen.Columns >= 80;
        LowBytes()[VideoModeOffset] = wide ? 3 : 1;
        PutLittle16(LowBytes() + ColumnsOffset, wide ? 80 : 40);
        LowBytes()[RowsMinusOneOffset] = static_cast<std::uint8_t>(screen.Rows - 1);
        StartTicking();
    }
    return reinterpret_cast<std::uintptr_t>(LowMemory);
}
