// SPDX-License-Identifier: MIT
// The platform mode of this build, fixed when it is built: which system the
// emx runtime reports through SystemFunction::EmxFlags.
#include "platform/linux/host_mode.h"

#if defined(COUNTL_LINUX_MODE_DOS)
const std::uint16_t HostEmxFlags = 0;
#elif defined(COUNTL_LINUX_MODE_DPMI)
const std::uint16_t HostEmxFlags = EmxFlagDpmi;
#else
const std::uint16_t HostEmxFlags = EmxFlagOs2;
#endif
