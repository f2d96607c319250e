// SPDX-License-Identifier: MIT
// Host times as DOS date and time words, in the C library's local time: the
// zone that TZ names, else /etc/localtime, read once on first use.
#include "platform/linux/host/find/host_find.h"

#include <time.h>

void HostPackDosTime(std::time_t time, std::uint16_t& date, std::uint16_t& dosTime)
{
    std::tm local{};
    // Fails only for a year that does not fit the structure.
    const bool known = localtime_r(&time, &local) != nullptr;
    if ((!known && time < 0) || (known && local.tm_year < 80)) {
        date = (1 << 5) | 1; // 1980-01-01
        dosTime = 0;
        return;
    }
    if (!known || local.tm_year > 80 + 127) {
        date = static_cast<std::uint16_t>((127 << 9) | (12 << 5) | 31);
        dosTime = static_cast<std::uint16_t>((23 << 11) | (59 << 5) | 29);
        return;
    }
    // A leap second (60) still fits the field as 30.
    date = static_cast<std::uint16_t>(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
    dosTime = static_cast<std::uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
}
