// SPDX-License-Identifier: MIT
// The personality of this build, fixed when it is built: which system the
// emx runtime reports through SystemFunction::EmxFlags.
#include "platform/linux/personality.h"

#if defined(COUNTL_PERSONALITY_DOS)
const std::uint16_t HostEmxFlags = 0;
#elif defined(COUNTL_PERSONALITY_DPMI)
const std::uint16_t HostEmxFlags = EmxFlagDpmi;
#else
const std::uint16_t HostEmxFlags = EmxFlagOs2;
#endif
