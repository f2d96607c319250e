// SPDX-License-Identifier: MIT
// The platform's personality as every layer sees it: which of the three
// platforms the runtime runs on, and where the platform mapped the BIOS data
// area. InitialiseRuntime sets both once from the platform's own answer.
//
// Each layer declares its own table of the operations that differ between
// the platforms, and a pointer to the table in use; the program's
// composition puts each personality together from those tables. From then
// on the code calls through the tables and never asks the mode.
#pragma once

#include <cstdint>

enum class PlatformKind : std::int32_t { Dos = 0, Os2 = 1, Dpmi = 2 };

// The mode the platform answered.
extern PlatformKind PlatformMode;

// Where the platform mapped the first 4 KB of real-mode memory (the BIOS
// data area); 0 when it is not mapped (always under OS/2).
extern std::uintptr_t LowMemoryAddress;
