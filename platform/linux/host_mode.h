// SPDX-License-Identifier: MIT
// The platform mode this build answers: the emx flags word that function
// 7F0Ah gives (EmxFlagOs2 for OS/2, 0 for DOS, EmxFlagDpmi for a DPMI host).
// Fixed when the program is built; see host_mode.cpp. The host answers it,
// and the emulation's services that open the screen size it by it.
#pragma once

// HostEmxFlags and HostIsOs2 are among what this implementation supplies
// the emulation, which declares them.
#include "platform/emulation/host_supplies.h"
