// SPDX-License-Identifier: MIT
// The handle limit: OS/2 raises its own maximum; DOS is told the new count.
#include "platform/platform.h"
#include "textio/textio_internal.h"

// Dispatches through TextPersonality; both raising routines leave HandleLimit higher on success
// and unchanged on failure.
bool RaiseHandleLimit() { return TextPersonality->RaiseHandleLimit(); }

bool RaiseHandleLimitOs2()
{
    std::int32_t change = 10;
    std::uint32_t maximum = 0;
    if (DosSetRelMaxFH(&change, &maximum) != 0) return false;
    // Even a successful call counts as failure unless the reported maximum exceeds HandleLimit.
    if (static_cast<std::int32_t>(maximum) <= HandleLimit) return false;
    HandleLimit = static_cast<std::int32_t>(maximum);
    return true;
}

bool RaiseHandleLimitDos()
{
    // The call takes the new total, not an increment: from 20, Ebx gets 30, and carry restores 20.
    HandleLimit += 10;
    Registers registers;
    registers.Eax = FunctionRegister(SystemFunction::SetHandleCount);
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
    // A zero change queries the maximum without altering it.
    std::int32_t change = 0;
    std::uint32_t maximum = 0;
    if (DosSetRelMaxFH(&change, &maximum) != 0) return 50;
    return static_cast<std::int32_t>(maximum);
}
