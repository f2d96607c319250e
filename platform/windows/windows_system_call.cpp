// SPDX-License-Identifier: MIT
// The emx system-call entry on Windows: one function for each
// SystemFunction.
#include "platform/emulation/services/screen_services.h"
#include "platform/windows/windows_internal.h"

// Turns a register-held request into a call of the Windows function that serves it.
// WindowsSystemCall picks the function from Eax and hands on the same Registers, in which the
// answer goes back. WindowsExit runs the exit hook before ExitProcess, since nothing after that
// call would run.
void WindowsExit(std::uint8_t status)
{
    // What was taken from the user goes back as it was found.
    RunExitHook();
    ExitProcess(status);
}

void WindowsSystemCall(Registers& registers)
{
    switch (FunctionAsked(registers.Eax)) {
    case SystemFunction::EmxOpen: return WindowsOpen(registers);
    case SystemFunction::EmxFlags:
        registers.Ebx = HostEmxFlags;
        return Succeed(registers, 0);
    case SystemFunction::SetDataEnd: return WindowsSetDataEnd(registers);
    case SystemFunction::GrowDataArea: return WindowsGrowDataArea(registers);
    case SystemFunction::MapLowMemory: return Succeed(registers, HostMapLowMemory());
    case SystemFunction::DeviceInformation: return WindowsDeviceInformation(registers);
    case SystemFunction::CloseHandle: return WindowsClose(registers);
    case SystemFunction::ReadHandle: return WindowsRead(registers);
    case SystemFunction::MoveFilePointer: return WindowsSeek(registers);
    case SystemFunction::WriteHandle: return WindowsWrite(registers);
    // No return is needed to keep this from falling into FindFirst: WindowsExit ends in
    // ExitProcess, which does not come back.
    case SystemFunction::Exit: WindowsExit(LowByte(registers.Eax));
    case SystemFunction::FindFirst: return HostFindFirst(registers);
    case SystemFunction::SetHandleCount: return WindowsSetHandleCount(registers);
    }
    // Reached when Eax asks for a function that matches no case.
    return FailWith(registers, PlatformError::InvalidFunction);
}
