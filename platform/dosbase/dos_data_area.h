// SPDX-License-Identifier: MIT
// The data area of a program on DOS, where the heap lies (dos_data_area.cpp):
// each implementation's registration says where the area starts and how far
// it may reach; the emx functions 7F01h and 7F00h then move its end inside.
#pragma once

#include "platform/platform.h"

#include <cstdint>

struct DosDataArea {
    std::uintptr_t Base = 0;  // the heap's start
    std::uintptr_t End = 0;   // the end the runtime set or grew to
    std::uintptr_t Limit = 0; // as far as the area may reach
};
extern DosDataArea DataArea;

// The program's memory layout as the runtime registers it: the image's
// bounds from the linker script, the heap from DataArea (set first).
void DescribeDosProgram(MemoryLayoutTable* layout);
// 7F01h: the area's end set to EDX, inside the area; -1 otherwise.
void SetDataEnd(Registers& registers);
// 7F00h: the area grown by EDX bytes, answering its old end; -1 when that
// would reach past its limit.
void GrowDataArea(Registers& registers);
