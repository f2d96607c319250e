// SPDX-License-Identifier: MIT
// The 32-bit DOS implementation's own parts: the way down to real mode for
// DOS's and the BIOS's services (the loader's, or the DPMI host's), the
// transfer buffer below 1 MB that their arguments pass through, the data
// area above 1 MB, and the machine state the loader set up.
#pragma once

#include "platform/dosbase/dos_supplies.h"
#include "platform/platform.h"

#include <cstddef>
#include <cstdint>

static_assert(sizeof(std::uintptr_t) == 4, "the 32-bit DOS build is a 32-bit program");
static_assert(offsetof(Registers, Eax) == 0 && offsetof(Registers, Ebx) == 4 && offsetof(Registers, Ecx) == 8 &&
              offsetof(Registers, Edx) == 12 && offsetof(Registers, Esi) == 16 && offsetof(Registers, Edi) == 20 &&
              offsetof(Registers, Ebp) == 24 && offsetof(Registers, Carry) == 28,
              "dos32_switch.S reads and writes the record at these offsets");

extern "C" {

// Raises the real-mode interrupt with the record's registers, DS and ES the
// program's segment (so that DX, SI, DI and BP name offsets in it, such as
// the transfer buffer's), and stores the registers and the carry back.
// A call of DOS's function 4Ch ends the program and gives the machine back
// on the way (the data area, A20, the mode) without returning.
void RealModeInterrupt(Registers& registers, std::uint32_t vector);

// Set by the loader before the first line of C++ runs.
extern std::uint32_t SegmentBase;      // linear address of the program's segment (its PSP)
extern std::uint32_t DataAreaPhysical; // the data area's first byte, linear
extern std::uint32_t DataAreaBytes;    // its size, reserved whole at start-up
extern std::uint8_t HostIsDpmi;        // 1: a DPMI host runs the program

// The buffer in the program's segment, below 1 MB, through which every
// argument that DOS or the BIOS reads or writes in memory passes.
constexpr std::size_t TransferBytes = 4096;
extern std::uint8_t TransferBuffer[TransferBytes];

} // extern "C"

// A flat address of the program as the real-mode offset in its segment:
// the transfer buffer lies inside the first 64 KB.
inline std::uintptr_t RealOffset(const void* address) { return reinterpret_cast<std::uintptr_t>(address); }

// Interrupt 21h with flat addresses in the record (dosbase/dos_supplies.h):
// the arguments in memory go through the transfer buffer
// (dos32_transfer.cpp).
void BiosVideo(Registers& registers);
void BiosKeyboard(Registers& registers);

// The data area (dos32_memory.cpp, dosbase/dos_data_area.h).
void RegisterDos32Program(MemoryLayoutTable* layout);
std::uintptr_t LowMemoryMapping();

void Dos32SystemCall(Registers& registers);
