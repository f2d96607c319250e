// Directory search: placeholder until the search services are written.
#include "platform/host_internal.h"

std::uint32_t HostDosFindFirst(const char*, std::uint32_t*, std::uint32_t, void*, std::uint32_t, std::uint32_t*,
                               std::uint32_t)
{
    return PlatformError::FileNotFound;
}

void HostFindFirst(Registers& registers)
{
    registers.Carry = true;
    registers.Eax = PlatformError::FileNotFound;
}
