// The program's data area: functions 7F01h (set its end) and 7F00h (grow it)
// over an address range reserved once, so the area never moves and nothing
// else is ever mapped inside it.
#include "platform/host_internal.h"

#include <sys/mman.h>
#include <unistd.h>

namespace {

std::uintptr_t PageSize() { return static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE)); }
std::uintptr_t RoundUp(std::uintptr_t value) { return (value + PageSize() - 1) & ~(PageSize() - 1); }

// Makes [Base, end) usable and everything above it unusable again.
bool MoveEnd(HostDataArea& area, std::uintptr_t end)
{
    const std::uintptr_t oldTop = RoundUp(area.End);
    const std::uintptr_t newTop = RoundUp(end);
    if (newTop > oldTop) {
        if (mprotect(reinterpret_cast<void*>(oldTop), newTop - oldTop, PROT_READ | PROT_WRITE) != 0) return false;
    } else if (newTop < oldTop) {
        void* start = reinterpret_cast<void*>(newTop);
        mprotect(start, oldTop - newTop, PROT_NONE);
        madvise(start, oldTop - newTop, MADV_DONTNEED);
    }
    area.End = end;
    return true;
}

} // namespace

HostDataArea& HostReserveDataArea()
{
    static HostDataArea area = [] {
        void* base = mmap(nullptr, HostDataAreaBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (base == MAP_FAILED) return HostDataArea{0, 0, 0};
        const auto start = reinterpret_cast<std::uintptr_t>(base);
        return HostDataArea{start, start, start + HostDataAreaBytes};
    }();
    return area;
}

void HostSetDataEnd(Registers& registers)
{
    HostDataArea& area = HostReserveDataArea();
    const std::uintptr_t end = registers.Edx;
    if (area.Base == 0 || end < area.Base || end > area.Limit || !MoveEnd(area, end)) {
        registers.Eax = EmxFailure;
        return;
    }
    registers.Eax = 0;
}

void HostGrowDataArea(Registers& registers)
{
    HostDataArea& area = HostReserveDataArea();
    const std::uintptr_t bytes = static_cast<std::uint32_t>(registers.Edx);
    const std::uintptr_t start = area.End;
    if (area.Base == 0 || bytes > area.Limit - area.End || !MoveEnd(area, area.End + bytes)) {
        registers.Eax = EmxFailure;
        return;
    }
    registers.Eax = start;
}
