// SPDX-License-Identifier: MIT
// Host times as DOS date and time words, in the local time of the host's
// own zone reader (host/zone/host_zone.h): the zone that TZ names, else
// /etc/localtime, read once on first use.
#include "platform/linux/host/find/host_find.h"
#include "platform/linux/host/zone/host_zone_civil.h"
#include "platform/linux/host/zone/host_zone.h"

namespace {

// 1980-01-01 and 2108-01-01 00:00, local.
constexpr std::int64_t FirstDosSecond = HostDaysFromCivil(1980, 1, 1) * HostSecondsPerDay;
constexpr std::int64_t PastLastDosSecond = HostDaysFromCivil(2108, 1, 1) * HostSecondsPerDay;

} // namespace

void HostPackDosTime(std::time_t time, std::uint16_t& date, std::uint16_t& dosTime)
{
    const HostLocalMoment local = HostLocalTime(time);
    if (local.Seconds < FirstDosSecond) {
        date = (1 << 5) | 1; // 1980-01-01
        dosTime = 0;
        return;
    }
    if (local.Seconds >= PastLastDosSecond) {
        date = static_cast<std::uint16_t>((127 << 9) | (12 << 5) | 31);
        dosTime = static_cast<std::uint16_t>((23 << 11) | (59 << 5) | 29);
        return;
    }
    const std::int64_t days = local.Seconds / HostSecondsPerDay;
    const auto ofDay = static_cast<unsigned>(local.Seconds - days * HostSecondsPerDay);
    const HostCivilDate civil = HostCivilFromDays(days);
    // A leap second (60) still fits the field as 30.
    const unsigned second = ofDay % 60 + (local.LeapSecond ? 1 : 0);
    date = static_cast<std::uint16_t>(((civil.Year - 1980) << 9) | (civil.Month << 5) | civil.Day);
    dosTime = static_cast<std::uint16_t>(((ofDay / 3600) << 11) | ((ofDay / 60 % 60) << 5) | (second / 2));
}
