// SPDX-License-Identifier: MIT
// The program's memory: the image, its data and the stack in the program's
// own segment below 1 MB, and the data area (the heap) in memory above it
// that the loader reserved whole at start-up (from XMS, or from the DPMI
// host). The runtime's initial heap is the area's start; the area grows
// inside the reservation and never past it.
#include "platform/dos32/dos32_platform.h"
#include "platform/dosbase/dos_data_area.h"

// The loader's findings (dos32_platform.h), set before any C++ runs; in the
// uninitialised data, which the stub clears first.
std::uint32_t SegmentBase;
std::uint32_t DataAreaPhysical;
std::uint32_t DataAreaBytes;
std::uint8_t HostIsDpmi;
alignas(16) std::uint8_t TransferBuffer[TransferBytes];

// The segment's offsets wrap around the 4 GB: the offset of a linear
// address is its distance from the segment's base, modulo 2^32.
void RegisterDos32Program(MemoryLayoutTable* layout)
{
    DataArea.Base = DataAreaPhysical - SegmentBase;
    DataArea.End = DataArea.Base;
    DataArea.Limit = DataArea.Base + DataAreaBytes;
    DescribeDosProgram(layout);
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
