// SPDX-License-Identifier: MIT
// The program's data area: functions 7F01h (set its end) and 7F00h (grow it)
// within a fixed range of the program's own zero-initialised storage, so the
// area never moves and costs no system call to set up. Pages are taken by
// the kernel only when first touched.
#include "platform/linux/host/host_internal.h"

#include <sys/mman.h>
#include <unistd.h>

namespace {

alignas(4096) std::uint8_t DataAreaStorage[HostDataAreaBytes];
HostDataArea Area;

std::uintptr_t PageSize() { return static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE)); }
std::uintptr_t RoundUp(std::uintptr_t value) { return (value + PageSize() - 1) & ~(PageSize() - 1); }

// Memory given back below the old end is returned to the kernel, so a
// later growth starts from zero pages again.
void MoveEnd(HostDataArea& area, std::uintptr_t end)
{
    const std::uintptr_t oldTop = RoundUp(area.End);
    const std::uintptr_t newTop = RoundUp(end);
    if (newTop < oldTop) madvise(reinterpret_cast<void*>(newTop), oldTop - newTop, MADV_DONTNEED);
    area.End = end;
}

} // namespace

HostDataArea& HostReserveDataArea()
{
    if (Area.Base == 0) {
        const auto base = reinterpret_cast<std::uintptr_t>(DataAreaStorage);
        Area = HostDataArea{base, base, base + HostDataAreaBytes};
    }
    return Area;
}

void HostSetDataEnd(Registers& registers)
{
    HostDataArea& area = HostReserveDataArea();
    const std::uintptr_t end = registers.Edx;
    if (end < area.Base || end > area.Limit) {
        registers.Eax = EmxFailure;
        return;
    }
    MoveEnd(area, end);
    registers.Eax = 0;
}

void HostGrowDataArea(Registers& registers)
{
    HostDataArea& area = HostReserveDataArea();
    const std::uintptr_t bytes = static_cast<std::uint32_t>(registers.Edx);
    const std::uintptr_t start = area.End;
    if (bytes > area.Limit - area.End) {
        registers.Eax = EmxFailure;
        return;
    }
    MoveEnd(area, area.End + bytes);
    // The heap reads its first words before it writes them: a read of an
    // untouched page maps the shared zero page and the first write then
    // faults again. Written first, the page faults once.
    if (start == area.Base && bytes != 0) *reinterpret_cast<volatile std::uint8_t*>(start) = 0;
    registers.Eax = start;
}
