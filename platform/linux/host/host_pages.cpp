// SPDX-License-Identifier: MIT
// Fresh pages for the emulation (the screen's byte queue): anonymous
// mappings, which a signal handler may make and give back, unlike memory of
// the C library's heap.
#include "platform/emulation/host_supplies.h"

#include <sys/mman.h>

void* HostMapPages(std::size_t bytes)
{
    void* fresh = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return fresh == MAP_FAILED ? nullptr : fresh;
}

void HostUnmapPages(void* pages, std::size_t bytes) { munmap(pages, bytes); }
