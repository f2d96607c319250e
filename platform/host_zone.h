// SPDX-License-Identifier: MIT
// The pieces of local time that the zone file reader and the evaluator of
// a zone's rule share (host_zone_file.cpp, host_zone_rule.cpp,
// host_local_time.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar
// (month 1 to 12), and back: whole eras of 400 years (146097 days) keep both
// exact for any year, negative ones included.
constexpr std::int64_t HostDaysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day)
{
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1; // from March 1
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

struct HostCivilDate {
    std::int64_t Year;
    std::int64_t Month; // 1 to 12
    std::int64_t Day;   // 1 to 31
};

constexpr HostCivilDate HostCivilFromDays(std::int64_t days)
{
    days += 719468; // from 0000-03-01
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
    const std::int64_t day = dayOfYear - (153 * monthFromMarch + 2) / 5 + 1;
    const std::int64_t month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
    return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

constexpr bool HostIsLeapYear(std::int64_t year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// Division and remainder that round towards minus infinity.
constexpr std::int64_t HostFloorDivide(std::int64_t value, std::int64_t divisor)
{
    const std::int64_t quotient = value / divisor;
    return quotient * divisor > value ? quotient - 1 : quotient;
}

// What the clocks of a zone show at one moment.
struct HostZoneType {
    std::int32_t Offset; // seconds east of UTC
    bool Dst;
    const char* Name;
};

// One end of daylight saving time in a zone's rule: a day of the year and
// the local time of day (seconds, possibly negative or beyond one day).
struct HostZoneRuleDate {
    enum Form : std::uint8_t { JulianNoLeap, ZeroBasedDay, MonthWeekDay };
    Form Kind;
    std::uint8_t Month;   // MonthWeekDay: 1 to 12
    std::uint8_t Week;    // MonthWeekDay: 1 to 5, 5 the last
    std::uint8_t Weekday; // MonthWeekDay: 0 (Sunday) to 6
    std::uint16_t Day;    // JulianNoLeap: 1 to 365; ZeroBasedDay: 0 to 365
    std::int32_t Time;
};

// A zone's rule for the times after its file's last transition.
struct HostZoneRule {
    char StandardName[16]; // NUL-terminated, cut short if longer
    char DstName[16];
    std::int32_t StandardOffset; // seconds east of UTC
    std::int32_t DstOffset;
    bool HasDst;
    HostZoneRuleDate Start; // in standard time
    HostZoneRuleDate End;   // in daylight saving time
};

// Reads a rule written as in the TZ variable ("CET-1CEST,M3.5.0,M10.5.0/3"),
// `length` characters of `text`. Answers false when it is not one.
bool HostParseZoneRule(const char* text, std::size_t length, HostZoneRule& rule);
HostZoneType HostZoneRuleType(const HostZoneRule& rule, std::int64_t utc);

// A zone file checked through, its tables left in the caller's bytes.
struct HostZoneData {
    const std::uint8_t* Times;   // TimeSize bytes each, big-endian, ascending
    const std::uint8_t* Indices; // one type index per time
    const std::uint8_t* Types;   // 6 bytes each: offset, DST flag, name index
    const char* Names;           // NameCount bytes, the last a NUL
    const std::uint8_t* Leaps;   // TimeSize + 4 bytes each
    std::uint32_t TimeCount;
    std::uint32_t TypeCount;
    std::uint32_t NameCount;
    std::uint32_t LeapCount;
    std::uint32_t TimeSize; // 4 (version 1) or 8
    bool HasRule;
    HostZoneRule Rule;
};

bool HostParseZoneFile(const std::uint8_t* data, std::size_t size, HostZoneData& zone);
HostZoneType HostZoneFileType(const HostZoneData& zone, std::int64_t utc);

// The leap seconds counted up to `utc` in a zone that counts them, and
// whether `utc` is itself an inserted leap second.
struct HostLeapCorrection {
    std::int64_t Seconds;
    bool Inserted;
};
HostLeapCorrection HostZoneLeapCorrection(const HostZoneData& zone, std::int64_t utc);
