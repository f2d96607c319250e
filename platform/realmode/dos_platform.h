// SPDX-License-Identifier: MIT
// The DOS implementation's own parts: the interrupt entries written in
// assembly, the program's memory, and the copy of the BIOS data area that
// the console reads instead of segment 0040h.
#pragma once

#include "platform/platform.h"
#include "platform/dosbase/dos_supplies.h"

#include <cstddef>
#include <cstdint>

// The interrupt entries load the registers of the record, raise the
// interrupt in the program's own segment (DS = ES = CS) and store the
// registers and the carry flag back. EBP is handed in but not back.
static_assert(sizeof(std::uintptr_t) == 4, "the DOS build is a 32-bit-register program");
static_assert(offsetof(Registers, Eax) == 0 && offsetof(Registers, Ebx) == 4 && offsetof(Registers, Ecx) == 8 &&
              offsetof(Registers, Edx) == 12 && offsetof(Registers, Esi) == 16 && offsetof(Registers, Edi) == 20 &&
              offsetof(Registers, Ebp) == 24 && offsetof(Registers, Carry) == 28,
              "dos_interrupts.S reads and writes the record at these offsets");
extern "C" void BiosInterrupt10(Registers& registers);
extern "C" void BiosInterrupt16(Registers& registers);

// The BIOS data area (physical 0400h to 04FFh), copied into the program's
// segment at start-up and again at every timer tick by the tick hook.
constexpr std::uintptr_t BiosDataAreaStart = 0x400;
extern "C" std::uint8_t BiosDataCopy[256];
// Puts the previous timer-tick vector back; the stub installed the hook.
// Every way out of the program passes here first.
extern "C" void RestoreTimerTick();

// The data area (dosbase/dos_data_area.h): from the end of the program's
// uninitialised data up to the stack's reserve below the stack pointer the
// program started with.
void RegisterDosProgram(MemoryLayoutTable* layout);

void DosSystemCall(Registers& registers);

