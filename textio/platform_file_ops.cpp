// SPDX-License-Identifier: MIT
// Reading, writing, closing and querying platform file handles.
#include "lifetime/lifetime.h"
#include "platform/platform.h"
#include "textio/text_channel.h"

namespace {

std::uint32_t Transfer(std::uint8_t function, std::uint32_t handle, std::uintptr_t address, std::uint32_t count)
{
    Registers registers;
    registers.Eax = std::uintptr_t{function} << 8;
    registers.Ebx = handle;
    registers.Ecx = count;
    registers.Edx = address;
    SystemCall(registers);
    if (registers.Carry) {
        IoStatus = LowWord(registers.Eax);
        return 0;
    }
    return static_cast<std::uint32_t>(registers.Eax);
}

} // namespace

std::uint32_t PlatformRead(std::uint32_t handle, void* address, std::uint32_t count)
{
    return Transfer(0x3F, handle, reinterpret_cast<std::uintptr_t>(address), count);
}

std::uint32_t PlatformWrite(std::uint32_t handle, const void* address, std::uint32_t count)
{
    return Transfer(0x40, handle, reinterpret_cast<std::uintptr_t>(address), count);
}

void PlatformClose(std::uint32_t handle)
{
    // DOS keeps its auxiliary and printer devices on handles 3 and 4.
    const std::int32_t lastKept = PlatformMode == PlatformKind::Os2 ? 2 : 4;
    if (static_cast<std::int32_t>(handle) <= lastKept) return;
    Registers registers;
    registers.Eax = 0x3E00;
    registers.Ebx = handle;
    SystemCall(registers);
}

bool IsDevice(std::uint32_t handle)
{
    Registers registers;
    registers.Eax = 0x4400;
    registers.Ebx = handle;
    SystemCall(registers);
    if (registers.Carry) return true;
    return (registers.Edx & 0x80) != 0;
}

void SeekToEnd(std::uint32_t handle)
{
    Registers registers;
    registers.Eax = 0x4202; // move the file pointer, relative to the end
    registers.Ebx = handle;
    registers.Ecx = 0;
    registers.Edx = 0;
    SystemCall(registers);
}
