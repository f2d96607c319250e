// SPDX-License-Identifier: MIT
// The program's memory: the image, its data and the stack in the program's
// own segment below 1 MB, and the data area (the heap) in memory above it
// that the loader reserved whole at start-up (from XMS, or from the DPMI
// host). The runtime's initial heap is the area's start; the area grows
// inside the reservation and never past it.
#include "platform/dos32/dos32_platform.h"

extern "C" std::uint8_t _start[];
extern "C" std::uint8_t __text_end[];
extern "C" std::uint8_t __data_start[];
extern "C" std::uint8_t __bss_end[];

// The loader's findings (dos32_platform.h), set before any C++ runs; in the
// uninitialised data, which the stub clears first.
std::uint32_t SegmentBase;
std::uint32_t DataAreaPhysical;
std::uint32_t DataAreaBytes;
std::uint8_t HostIsDpmi;
alignas(16) std::uint8_t TransferBuffer[TransferBytes];

namespace {

std::uintptr_t DataBase = 0;
std::uintptr_t DataEnd = 0;
std::uintptr_t DataLimit = 0;

} // namespace

// The segment's offsets wrap around the 4 GB: the offset of a linear
// address is its distance from the segment's base, modulo 2^32.
void RegisterDos32Program(MemoryLayoutTable* layout)
{
    DataBase = DataAreaPhysical - SegmentBase;
    DataEnd = DataBase;
    DataLimit = DataBase + DataAreaBytes;
    if (layout == nullptr) return;
    layout->CodeStart = reinterpret_cast<std::uintptr_t>(_start);
    layout->CodeEnd = reinterpret_cast<std::uintptr_t>(__text_end);
    layout->DataStart = reinterpret_cast<std::uintptr_t>(__data_start);
    layout->DataEnd = reinterpret_cast<std::uintptr_t>(__bss_end);
    layout->HeapBase = DataBase;
    layout->HeapLimit = DataLimit;
}

void SetDataEnd(Registers& registers)
{
    const std::uintptr_t wanted = registers.Edx;
    if (wanted - DataBase > DataLimit - DataBase) {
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

// The lowest 4 KB of the machine (the interrupt vectors, the BIOS data
// area) read in place through the flat segment: the offset of linear 0, or
// of the host's mapping of them where its segments are not 4 GB.
extern "C" std::uint32_t LowMemoryOffset;

std::uintptr_t LowMemoryMapping()
{
    if (LowMemoryOffset != 0) return LowMemoryOffset;
    return std::uintptr_t{0} - SegmentBase;
}
