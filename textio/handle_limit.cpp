// SPDX-License-Identifier: MIT
#include "lifetime/lifetime.h"
#include "platform/platform.h"
#include "textio/text_channel.h"

bool RaiseHandleLimit()
{
    if (PlatformMode == PlatformKind::Os2) {
        std::int32_t change = 10;
        std::uint32_t maximum = 0;
        if (DosSetRelMaxFH(&change, &maximum) != 0) return false;
        if (static_cast<std::int32_t>(maximum) <= HandleLimit) return false;
        HandleLimit = static_cast<std::int32_t>(maximum);
        return true;
    }
    HandleLimit += 10;
    Registers registers;
    registers.Eax = 0x6700;
    registers.Ebx = static_cast<std::uint32_t>(HandleLimit);
    SystemCall(registers);
    if (registers.Carry) {
        HandleLimit -= 10;
        return false;
    }
    return true;
}

std::int32_t QueryHandleLimit()
{
    std::int32_t change = 0;
    std::uint32_t maximum = 0;
    if (DosSetRelMaxFH(&change, &maximum) != 0) return 50;
    return static_cast<std::int32_t>(maximum);
}
