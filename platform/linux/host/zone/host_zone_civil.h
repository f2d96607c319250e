// SPDX-License-Identifier: MIT
// Days and civil dates of the proleptic Gregorian calendar, counted from
// 1970-01-01 (day 0), for any day an int64 of seconds can reach. Plain
// arithmetic on 400-year eras (146097 days each, starting on March 1st, so
// that the leap day is the last day of an era's year).
#pragma once

#include <cstdint>

constexpr std::int64_t HostSecondsPerDay = 86400;

// Floor division and the remainder that goes with it (never negative for a
// positive divisor), for times before 1970.
constexpr std::int64_t HostFloorDivide(std::int64_t value, std::int64_t divisor)
{
    const std::int64_t quotient = value / divisor;
    return quotient * divisor > value ? quotient - 1 : quotient;
}
constexpr std::int64_t HostFloorRemainder(std::int64_t value, std::int64_t divisor)
{
    return value - HostFloorDivide(value, divisor) * divisor;
}

constexpr bool HostIsLeapYear(std::int64_t year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

constexpr unsigned HostDaysInMonth(std::int64_t year, unsigned month)
{
    constexpr unsigned char days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && HostIsLeapYear(year) ? 29u : days[month - 1];
}

// The day of a date; month 1-12, day 1-31.
constexpr std::int64_t HostDaysFromCivil(std::int64_t year, unsigned month, unsigned day)
{
    const std::int64_t y = month <= 2 ? year - 1 : year;
    const std::int64_t era = HostFloorDivide(y, 400);
    const auto yearOfEra = static_cast<unsigned>(y - era * 400);                  // 0-399
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1; // from March 1st
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

struct HostCivilDate {
    std::int64_t Year;
    unsigned Month; // 1-12
    unsigned Day;   // 1-31
};

constexpr HostCivilDate HostCivilFromDays(std::int64_t days)
{
    const std::int64_t shifted = days + 719468; // from 0000-03-01
    const std::int64_t era = HostFloorDivide(shifted, 146097);
    const auto dayOfEra = static_cast<unsigned>(shifted - era * 146097);                          // 0-146096
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365; // 0-399
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);    // 0-365
    const unsigned shiftedMonth = (5 * dayOfYear + 2) / 153;                                       // 0-11 from March
    const unsigned day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    const unsigned month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    return {static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

// 0 Sunday .. 6 Saturday; 1970-01-01 was a Thursday.
constexpr unsigned HostWeekday(std::int64_t days)
{
    return static_cast<unsigned>(HostFloorRemainder(days + 4, 7));
}

// The year a moment falls in, as seconds from 1970-01-01 00:00.
constexpr std::int64_t HostYearOf(std::int64_t seconds)
{
    return HostCivilFromDays(HostFloorDivide(seconds, HostSecondsPerDay)).Year;
}

static_assert(HostDaysFromCivil(1970, 1, 1) == 0);
static_assert(HostDaysFromCivil(2000, 3, 1) == 11017);
static_assert(HostCivilFromDays(-1).Year == 1969 && HostCivilFromDays(-1).Day == 31);
static_assert(HostCivilFromDays(HostDaysFromCivil(2107, 12, 31)).Month == 12);
static_assert(HostWeekday(HostDaysFromCivil(2024, 3, 31)) == 0);
