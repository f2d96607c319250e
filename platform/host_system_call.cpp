// SPDX-License-Identifier: MIT
// The emx system-call entry: DOS-style function numbers in AH, or in AX for
// sub-functions and the emx functions 7Fxxh.
#include "platform/host_internal.h"
#include "platform/screen_device.h"

#include <unistd.h>

void HostExit(Registers& registers)
{
    // The terminal goes back to the user as it was found.
    ReleaseScreenForExit();
    _exit(LowByte(registers.Eax));
}

void HostSystemCall(Registers& registers)
{
    switch (LowWord(registers.Eax)) {
    case 0x7F2B: return HostOpen(registers);
    case 0x7F0A:
        registers.Ebx = HostEmxFlags;
        return Succeed(registers, 0);
    case 0x7F01: return HostSetDataEnd(registers);
    case 0x7F00: return HostGrowDataArea(registers);
    case 0x7F13: return Succeed(registers, HostMapLowMemory());
    case 0x4400: return HostDeviceInformation(registers);
    default: break;
    }
    switch (HighByte(registers.Eax)) {
    case 0x3E: return HostClose(registers);
    case 0x3F: return HostRead(registers);
    case 0x42: return HostSeek(registers);
    case 0x40: return HostWrite(registers);
    case 0x4C: return HostExit(registers);
    case 0x4E: return HostFindFirst(registers);
    case 0x67: return HostSetHandleCount(registers);
    default: return FailWith(registers, PlatformError::InvalidFunction);
    }
}
