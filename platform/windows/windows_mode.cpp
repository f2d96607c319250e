// SPDX-License-Identifier: MIT
// The platform mode of countl.exe: Windows speaks the OS/2 personality,
// whose video, keyboard and find services its console and file API offer
// nearly one for one, and whose handle limit and stack come from the system.
#include "platform/emulation/host_supplies.h"

const std::uint16_t HostEmxFlags = EmxFlagOs2;
