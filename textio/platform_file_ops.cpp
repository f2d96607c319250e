// SPDX-License-Identifier: MIT
// Reading, writing, closing and querying platform file handles.
#include "platform/platform.h"
#include "textio/textio_internal.h"

namespace {

// Turns each file request into a register set for SystemCall and reads the answer back from the
// same registers. Reads and writes share one path that records a failure in IoStatus, while
// closing hands the error number to its caller.
std::uint32_t Transfer(SystemFunction function, std::uint32_t handle, std::uintptr_t address, std::uint32_t count)
{
    Registers registers;
    registers.Eax = FunctionRegister(function);
    registers.Ebx = handle;
    registers.Ecx = count;
    registers.Edx = address;
    SystemCall(registers);
    if (registers.Carry) {
        IoStatus = LowWord(registers.Eax);
        // Callers need IoStatus to tell a failure from a transfer of zero bytes.
        return 0;
    }
    return static_cast<std::uint32_t>(registers.Eax);
}

} // namespace

std::uint32_t PlatformRead(std::uint32_t handle, void* address, std::uint32_t count)
{
    return Transfer(SystemFunction::ReadHandle, handle, reinterpret_cast<std::uintptr_t>(address), count);
}

std::uint32_t PlatformWrite(std::uint32_t handle, const void* address, std::uint32_t count)
{
    return Transfer(SystemFunction::WriteHandle, handle, reinterpret_cast<std::uintptr_t>(address), count);
}

std::uint16_t PlatformClose(std::uint32_t handle)
{
    // Kept handles stay open and report success: with LastKeptHandle 2, handle 2 returns 0 here
    // and handle 3 goes on to the platform.
    if (static_cast<std::int32_t>(handle) <= TextPersonality->LastKeptHandle) return 0;
    Registers registers;
    registers.Eax = FunctionRegister(SystemFunction::CloseHandle);
    registers.Ebx = handle;
    SystemCall(registers);
    return registers.Carry ? LowWord(registers.Eax) : 0;
}

bool IsDevice(std::uint32_t handle)
{
    Registers registers;
    registers.Eax = FunctionRegister(SystemFunction::DeviceInformation);
    registers.Ebx = handle;
    SystemCall(registers);
    if (registers.Carry) return true;
    // Bit 7 of the device information marks a character device, so 0x80D3 gives true and 0x0002
    // gives false.
    return (registers.Edx & 0x80) != 0;
}

void SeekToEnd(std::uint32_t handle)
{
    Registers registers;
    registers.Eax = FunctionRegister(SystemFunction::MoveFilePointer, 2); // relative to the end
    registers.Ebx = handle;
    registers.Ecx = 0;
    registers.Edx = 0;
    SystemCall(registers);
}
