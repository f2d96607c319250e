// SPDX-License-Identifier: MIT
// The program's memory on DOS: one segment, the image at its start, then the
// uninitialised data, the data area (the heap) and at the top the stack.
// The data area may grow only as far as the stack's reserve.
#include "platform/realmode/dos_platform.h"

// Bounds the linker script defines, and the stack pointer the stub found.
extern "C" std::uint8_t _start[];
extern "C" std::uint8_t __text_end[];
extern "C" std::uint8_t __data_start[];
extern "C" std::uint8_t __bss_end[];
extern "C" std::uint8_t __stack_reserve[];
extern "C" std::uint32_t StartStackPointer;
std::uint32_t StartStackPointer = 0;

namespace {

std::uintptr_t DataEnd = 0;
std::uintptr_t DataLimit = 0;

constexpr std::uintptr_t AlignedUp(std::uintptr_t address) { return (address + 15) & ~std::uintptr_t{15}; }

} // namespace

void RegisterDosProgram(MemoryLayoutTable* layout)
{
    DataEnd = AlignedUp(reinterpret_cast<std::uintptr_t>(__bss_end));
    DataLimit = StartStackPointer - reinterpret_cast<std::uintptr_t>(__stack_reserve);
    if (layout == nullptr) return;
    layout->CodeStart = reinterpret_cast<std::uintptr_t>(_start);
    layout->CodeEnd = reinterpret_cast<std::uintptr_t>(__text_end);
    layout->DataStart = reinterpret_cast<std::uintptr_t>(__data_start);
    layout->DataEnd = reinterpret_cast<std::uintptr_t>(__bss_end);
    layout->HeapBase = DataEnd;
    layout->HeapLimit = DataLimit;
}

void SetDataEnd(Registers& registers)
{
    const std::uintptr_t wanted = registers.Edx;
    if (wanted < AlignedUp(reinterpret_cast<std::uintptr_t>(__bss_end)) || wanted > DataLimit) {
        registers.Eax = EmxFailure;
        return;
    }
    DataEnd = wanted;
    registers.Eax = 0;
}

void GrowDataArea(Registers& registers)
{
    const std::uintptr_t bytes = registers.Edx;
    if (bytes > DataLimit - DataEnd) {
        registers.Eax = EmxFailure;
        return;
    }
    registers.Eax = DataEnd;
    DataEnd += bytes;
}
