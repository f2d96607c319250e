// SPDX-License-Identifier: MIT
// How the services open the screen: the terminal first, the in-memory
// screen when there is none, sized by what this build's services count in.
#include "platform/linux/screen/services/screen_services.h"

#include "platform/linux/host_mode.h"
#include "platform/linux/screen/screen_device.h"

namespace {

constexpr const ScreenBackEnd* TerminalThenMemory[] = {&TerminalBackEnd, &MemoryScreenBackEnd};

// The OS/2 services count rows and columns in 16 bits and take any width;
// the BIOS counts in bytes and knows screens of 40 and 80 columns.
constexpr ScreenLimits Os2Limits{ScreenRowsMax, ScreenColumnsMax, 1};
constexpr ScreenLimits BiosLimits{BiosRowsMax, BiosColumnsMax, BiosColumnsMin};

} // namespace

ScreenDevice& OpenServicesScreen()
{
    return OpenScreen(ScreenOpening{TerminalThenMemory, HostIsOs2() ? Os2Limits : BiosLimits});
}
