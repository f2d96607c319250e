// SPDX-License-Identifier: MIT
// The program's memory on DOS: one segment, the image at its start, then the
// uninitialised data, the data area (the heap) and at the top the stack.
// The data area may grow only as far as the stack's reserve.
#include "platform/dosbase/dos_data_area.h"
#include "platform/realmode/dos_platform.h"

extern "C" std::uint8_t __bss_end[];
extern "C" std::uint8_t __stack_reserve[];
// The stack pointer the stub found.
extern "C" std::uint32_t StartStackPointer;
std::uint32_t StartStackPointer = 0;

namespace {

constexpr std::uintptr_t AlignedUp(std::uintptr_t address) { return (address + 15) & ~std::uintptr_t{15}; }

} // namespace

void RegisterDosProgram(MemoryLayoutTable* layout)
{
    DataArea.Base = AlignedUp(reinterpret_cast<std::uintptr_t>(__bss_end));
    DataArea.End = DataArea.Base;
    DataArea.Limit = StartStackPointer - reinterpret_cast<std::uintptr_t>(__stack_reserve);
    DescribeDosProgram(layout);
}
