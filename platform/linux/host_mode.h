// SPDX-License-Identifier: MIT
// The platform mode this build answers: the emx flags word that function
// 7F0Ah gives (EmxFlagOs2 for OS/2, 0 for DOS, EmxFlagDpmi for a DPMI host).
// Fixed when the program is built; see host_mode.cpp. The host answers it,
// and the services that open the screen size it by it.
#pragma once

#include "platform/platform.h"

extern const std::uint16_t HostEmxFlags;
inline bool HostIsOs2() { return (HostEmxFlags & EmxFlagOs2) != 0 && (HostEmxFlags & EmxFlagDpmi) == 0; }
