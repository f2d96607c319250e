// SPDX-License-Identifier: MIT
// The names of the call being served (host_internal.h).
#include "platform/linux/host/host_internal.h"

#include <cstring>

namespace {

HostCallNames Names;

} // namespace

HostCallNames& HostNamesOfThisCall() { return Names; }

std::span<char> HostCallNamesSpare()
{
    const std::size_t used = strnlen(Names.SearchPath, sizeof Names.SearchPath - 1) + 1;
    return {reinterpret_cast<char*>(&Names) + used, sizeof Names - used};
}
