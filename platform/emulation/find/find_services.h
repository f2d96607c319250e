// SPDX-License-Identifier: MIT
// The two find-first services: DosFindFirst of the OS/2 entry table and
// function 4Eh of the system call. Both answer the first match of the
// host's search (HostFindFirstMatch, host_supplies.h) in the record of
// their own system.
#pragma once

#include "platform/platform.h"

// DosFindFirst at information level 1 (find_os2.cpp).
std::uint32_t HostDosFindFirst(const char* pattern, std::uint32_t* handle, std::uint32_t attribute,
                               void* buffer, std::uint32_t bufferSize, std::uint32_t* count,
                               std::uint32_t infoLevel);
// Function 4Eh (find_dos.cpp).
void HostFindFirst(Registers& registers);
