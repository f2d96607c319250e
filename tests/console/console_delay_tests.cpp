// SPDX-License-Identifier: MIT
// The Dos mode delay calibration against the BIOS tick count of the
// low-memory page, which the platform's timer advances. In a test program
// of its own: the timer keeps ticking for the rest of the process.
#include "console/console_internal.h"
#include "lifetime/heap.h"
#include "lifetime/startup_state.h"
#include "lifetime/stops.h"
#include "platform/emulation/services/screen_services.h"
#include "platform/emulation/screen/screen_device.h"

#include <gtest/gtest.h>

namespace {

TEST(CalibrateDelay, EndsWithAPlausibleLoopCount)
{
    ChoosePersonality(PlatformKind::Dos);
    LowMemoryAddress = HostMapLowMemory();
    CalibrateDelay();
    // An empty loop iteration takes between a picosecond and a microsecond
    // on anything this runs on.
    EXPECT_GT(LoopsPerMillisecond, 1000);
    EXPECT_LT(LoopsPerMillisecond, 1000000000);
}

TEST(CalibrateDelay, InitialiseCalibratesInDosModeAndReadsRowsFromTheDataArea)
{
    UseMemoryScreen(30, 80);
    ChoosePersonality(PlatformKind::Dos);
    LowMemoryAddress = HostMapLowMemory();
    // The page holds the screen's shape from its first mapping on.
    reinterpret_cast<std::uint8_t*>(LowMemoryAddress)[0x484] = 29;
    InitialiseConsole();
    EXPECT_EQ(ScreenRows, 30);
    EXPECT_EQ(ScreenColumns, 80);
    EXPECT_GT(LoopsPerMillisecond, 0);
}

TEST(CalibrateDelay, TickCountAdvances)
{
    LowMemoryAddress = HostMapLowMemory();
    const std::uint16_t first = ReadTickCount();
    EXPECT_TRUE([&] {
        for (long i = 0; i < 4000000000L; ++i) {
            if (ReadTickCount() != first) return true;
        }
        return false;
    }());
}

} // namespace
