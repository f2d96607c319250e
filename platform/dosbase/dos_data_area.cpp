// SPDX-License-Identifier: MIT
// The data area's end, moved inside the area; the program's layout.
#include "platform/dosbase/dos_data_area.h"

// Bounds every DOS program's linker script defines.
extern "C" std::uint8_t _start[];
extern "C" std::uint8_t __text_end[];
extern "C" std::uint8_t __data_start[];
extern "C" std::uint8_t __bss_end[];

DosDataArea DataArea;

void DescribeDosProgram(MemoryLayoutTable* layout)
{
    if (layout == nullptr) return;
    layout->CodeStart = reinterpret_cast<std::uintptr_t>(_start);
    layout->CodeEnd = reinterpret_cast<std::uintptr_t>(__text_end);
    layout->DataStart = reinterpret_cast<std::uintptr_t>(__data_start);
    layout->DataEnd = reinterpret_cast<std::uintptr_t>(__bss_end);
    layout->HeapBase = DataArea.Base;
    layout->HeapLimit = DataArea.Limit;
}

void SetDataEnd(Registers& registers)
{
    const std::uintptr_t wanted = registers.Edx;
    // Unsigned: below the base wraps round to far above the limit.
    if (wanted - DataArea.Base > DataArea.Limit - DataArea.Base) {
        registers.Eax = EmxFailure;
        return;
    }
    DataArea.End = wanted;
    registers.Eax = 0;
}

void GrowDataArea(Registers& registers)
{
    const std::uintptr_t bytes = registers.Edx;
    if (bytes > DataArea.Limit - DataArea.End) {
        registers.Eax = EmxFailure;
        return;
    }
    registers.Eax = DataArea.End;
    DataArea.End += bytes;
}
