// SPDX-License-Identifier: MIT
// Pieces of the host's search of its files (HostFindFirstMatch, which the
// emulation's find-first services answer from). Nothing outside platform/
// (and the platform's own tests) includes this.
#pragma once

#include "platform/emulation/find/find_match.h"
#include "platform/emulation/find/find_pattern.h"
#include "platform/emulation/host_supplies.h"
#include "platform/linux/host/host_internal.h"

#include <ctime>

// A host time as the DOS date and time words, in local time, clamped to the
// range the words can hold (1980-01-01 to 2107-12-31 23:59:58).
void HostPackDosTime(std::time_t time, std::uint16_t& date, std::uint16_t& dosTime);

// Sizes beyond 32 bits are reported as the largest 32-bit size.
constexpr std::uint32_t HostSize32(long long size)
{
    if (size < 0) return 0;
    return size > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<std::uint32_t>(size);
}
