// SPDX-License-Identifier: MIT
// How the services open the screen: the host's back ends in its order (the
// terminal first on Linux, the in-memory screen when there is none), sized
// by what this build's services count in.
#include "platform/emulation/services/screen_services.h"

#include "platform/emulation/host_supplies.h"
#include "platform/emulation/screen/screen_device.h"

namespace {

// The OS/2 services count rows and columns in 16 bits and take any width;
// the BIOS counts in bytes and knows screens of 40 and 80 columns.
constexpr ScreenLimits Os2Limits{ScreenRowsMax, ScreenColumnsMax, 1};
constexpr ScreenLimits BiosLimits{BiosRowsMax, BiosColumnsMax, BiosColumnsMin};

} // namespace

ScreenDevice& OpenServicesScreen()
{
    return OpenScreen(ScreenOpening{HostScreenBackEnds(), HostIsOs2() ? Os2Limits : BiosLimits});
}
