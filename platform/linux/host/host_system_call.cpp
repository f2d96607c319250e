// SPDX-License-Identifier: MIT
// The emx system-call entry: one host function for each SystemFunction.
#include "platform/linux/host/host_internal.h"

#include "platform/linux/exit_hook.h"

#include <unistd.h>

// Ends the process through _exit, which runs no atexit handlers or static destructors and flushes
// no stdio buffers, so anything that must be undone has to happen in the hook first.
void HostExit(Registers& registers)
{
    // What was taken from the user goes back as it was found: the terminal.
    RunExitHook();
    // Only the low byte of Eax becomes the exit status: a value ending in 03h exits with 3.
    _exit(LowByte(registers.Eax));
}

// The same registers carry the request in and the answer out.
void HostSystemCall(Registers& registers)
{
    switch (FunctionAsked(registers.Eax)) {
    case SystemFunction::EmxOpen: return HostOpen(registers);
    case SystemFunction::EmxFlags:
        registers.Ebx = HostEmxFlags;
        return Succeed(registers, 0);
    case SystemFunction::SetDataEnd: return HostSetDataEnd(registers);
    case SystemFunction::GrowDataArea: return HostGrowDataArea(registers);
    case SystemFunction::MapLowMemory: return Succeed(registers, HostOtherParts.MapLowMemory());
    case SystemFunction::DeviceInformation: return HostDeviceInformation(registers);
    case SystemFunction::CloseHandle: return HostClose(registers);
    case SystemFunction::ReadHandle: return HostRead(registers);
    case SystemFunction::MoveFilePointer: return HostSeek(registers);
    case SystemFunction::WriteHandle: return HostWrite(registers);
    case SystemFunction::Exit: return HostExit(registers);
    case SystemFunction::FindFirst: return HostFindFirst(registers);
    case SystemFunction::SetHandleCount: return HostSetHandleCount(registers);
    }
    // With no default label above, a number matching no case lands here and is refused, and
    // compilers can warn of an unhandled enumerator.
    return FailWith(registers, PlatformError::InvalidFunction);
}
