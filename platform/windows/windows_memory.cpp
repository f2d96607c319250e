// SPDX-License-Identifier: MIT
// Memory: the program's data area, reserved once and committed as it
// grows, and the fresh pages the emulation asks for.
#include "platform/windows/windows_internal.h"

WindowsDataArea& WindowsReserveDataArea()
{
    static WindowsDataArea area{};
    if (area.Base != 0) return area;
    void* base = VirtualAlloc(nullptr, WindowsDataAreaBytes, MEM_RESERVE, PAGE_NOACCESS);
    if (base == nullptr) return area;
    area.Base = reinterpret_cast<std::uintptr_t>(base);
    area.End = area.Base;
    area.Limit = area.Base + WindowsDataAreaBytes;
    return area;
}

namespace {

// Moves the end of the data area to `end`: the pages up to it committed.
// Pages above a lowered end stay committed; nothing is given back in a run.
bool MoveDataEnd(WindowsDataArea& area, std::uintptr_t end)
{
    if (area.Base == 0 || end < area.Base || end > area.Limit) return false;
    if (end > area.End && VirtualAlloc(reinterpret_cast<void*>(area.Base), end - area.Base, MEM_COMMIT,
                                       PAGE_READWRITE) == nullptr) {
        return false;
    }
    area.End = end;
    return true;
}

} // namespace

void WindowsSetDataEnd(Registers& registers)
{
    WindowsDataArea& area = WindowsReserveDataArea();
    if (!MoveDataEnd(area, registers.Edx)) {
        registers.Eax = EmxFailure;
        return;
    }
    registers.Eax = 0;
}

void WindowsGrowDataArea(Registers& registers)
{
    WindowsDataArea& area = WindowsReserveDataArea();
    const std::uintptr_t start = area.End;
    if (registers.Edx > area.Limit - area.End || !MoveDataEnd(area, area.End + registers.Edx)) {
        registers.Eax = EmxFailure;
        return;
    }
    registers.Eax = start;
}

void* HostMapPages(std::size_t bytes)
{
    return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void HostUnmapPages(void* pages, std::size_t) { VirtualFree(pages, 0, MEM_RELEASE); }
