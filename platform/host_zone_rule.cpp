// SPDX-License-Identifier: MIT
// A zone's rule for the years after its file's tables end, as the TZ
// variable writes it: "CET-1CEST,M3.5.0,M10.5.0/3", "<+0330>-3:30", and
// rule times of -167 to 167 hours ("M3.5.0/-1", "M3.4.4/26").
#include "platform/host_zone.h"

#include <limits>

namespace {

constexpr std::int32_t SecondsPerHour = 3600;
constexpr std::int64_t SecondsPerDay = 86400;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

struct Cursor {
    const char* At;
    const char* End;
    bool AtEnd() const { return At == End; }
    char Peek() const { return At == End ? '\0' : *At; }
    bool Take(char c)
    {
        if (Peek() != c) return false;
        ++At;
        return true;
    }
};

// A name of three or more letters, or of letters, digits and signs between
// '<' and '>'. Only the first 15 characters are kept: they serve only as
// the tm_zone text.
bool ParseName(Cursor& cursor, char (&name)[16])
{
    std::size_t length = 0;
    const bool quoted = cursor.Take('<');
    while (!cursor.AtEnd()) {
        const char c = cursor.Peek();
        const bool fits = quoted ? IsLetter(c) || IsDigit(c) || c == '+' || c == '-' : IsLetter(c);
        if (!fits) break;
        if (length < sizeof name - 1) name[length] = c;
        ++length;
        ++cursor.At;
    }
    if (quoted && !cursor.Take('>')) return false;
    name[length < sizeof name - 1 ? length : sizeof name - 1] = '\0';
    return length >= 3;
}

bool ParseNumber(Cursor& cursor, std::int32_t largest, std::int32_t& value)
{
    if (!IsDigit(cursor.Peek())) return false;
    value = 0;
    while (IsDigit(cursor.Peek())) {
        value = value * 10 + (*cursor.At - '0');
        if (value > largest) return false;
        ++cursor.At;
    }
    return true;
}

// [+|-]hh[:mm[:ss]] as seconds.
bool ParseTime(Cursor& cursor, std::int32_t largestHours, std::int32_t& seconds)
{
    const bool negative = cursor.Take('-');
    if (!negative) cursor.Take('+');
    std::int32_t hours = 0, minutes = 0, rest = 0;
    if (!ParseNumber(cursor, largestHours, hours)) return false;
    if (cursor.Take(':')) {
        if (!ParseNumber(cursor, 59, minutes)) return false;
        if (cursor.Take(':') && !ParseNumber(cursor, 59, rest)) return false;
    }
    seconds = hours * SecondsPerHour + minutes * 60 + rest;
    if (negative) seconds = -seconds;
    return true;
}

bool ParseDate(Cursor& cursor, HostZoneRuleDate& date)
{
    date = {};
    std::int32_t value = 0;
    if (cursor.Take('J')) {
        if (!ParseNumber(cursor, 365, value) || value < 1) return false;
        date.Kind = HostZoneRuleDate::JulianNoLeap;
        date.Day = static_cast<std::uint16_t>(value);
    } else if (cursor.Take('M')) {
        std::int32_t week = 0, weekday = 0;
        if (!ParseNumber(cursor, 12, value) || value < 1 || !cursor.Take('.') || !ParseNumber(cursor, 5, week) ||
            week < 1 || !cursor.Take('.') || !ParseNumber(cursor, 6, weekday))
            return false;
        date.Kind = HostZoneRuleDate::MonthWeekDay;
        date.Month = static_cast<std::uint8_t>(value);
        date.Week = static_cast<std::uint8_t>(week);
        date.Weekday = static_cast<std::uint8_t>(weekday);
    } else {
        if (!ParseNumber(cursor, 365, value)) return false;
        date.Kind = HostZoneRuleDate::ZeroBasedDay;
        date.Day = static_cast<std::uint16_t>(value);
    }
    date.Time = 2 * SecondsPerHour;
    return !cursor.Take('/') || ParseTime(cursor, 167, date.Time);
}

std::int64_t DaysInMonth(std::int64_t year, std::int64_t month)
{
    constexpr std::int64_t days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && HostIsLeapYear(year) ? 29 : days[month - 1];
}

// The day (since 1970-01-01) on which `date` falls in `year`.
std::int64_t RuleDay(std::int64_t year, const HostZoneRuleDate& date)
{
    const std::int64_t january1 = HostDaysFromCivil(year, 1, 1);
    switch (date.Kind) {
    case HostZoneRuleDate::JulianNoLeap:
        // February 29 is never counted: day 60 is always March 1.
        return january1 + date.Day - 1 + (date.Day >= 60 && HostIsLeapYear(year) ? 1 : 0);
    case HostZoneRuleDate::ZeroBasedDay: return january1 + date.Day;
    case HostZoneRuleDate::MonthWeekDay: break;
    }
    const std::int64_t first = HostDaysFromCivil(year, date.Month, 1);
    const std::int64_t firstWeekday = (first % 7 + 7 + 4) % 7; // 1970-01-01 was a Thursday
    std::int64_t day = (date.Weekday - firstWeekday + 7) % 7 + (date.Week - 1) * 7;
    while (day >= DaysInMonth(year, date.Month)) day -= 7; // week 5: the last one
    return first + day;
}

} // namespace

bool HostParseZoneRule(const char* text, std::size_t length, HostZoneRule& rule)
{
    rule = {};
    Cursor cursor{text, text + length};
    std::int32_t offset = 0;
    // The variable counts hours west of Greenwich; the zone file, east.
    if (!ParseName(cursor, rule.StandardName) || !ParseTime(cursor, 24, offset)) return false;
    rule.StandardOffset = -offset;
    rule.DstOffset = rule.StandardOffset;
    if (cursor.AtEnd()) return true;
    if (!ParseName(cursor, rule.DstName)) return false;
    rule.HasDst = true;
    rule.DstOffset = rule.StandardOffset + SecondsPerHour;
    const char next = cursor.Peek();
    if (next == '+' || next == '-' || IsDigit(next)) {
        if (!ParseTime(cursor, 24, offset)) return false;
        rule.DstOffset = -offset;
    }
    if (cursor.AtEnd()) {
        // No dates: the United States' rule, as other systems assume too.
        rule.Start = {HostZoneRuleDate::MonthWeekDay, 3, 2, 0, 0, 2 * SecondsPerHour};
        rule.End = {HostZoneRuleDate::MonthWeekDay, 11, 1, 0, 0, 2 * SecondsPerHour};
        return true;
    }
    return cursor.Take(',') && ParseDate(cursor, rule.Start) && cursor.Take(',') && ParseDate(cursor, rule.End) &&
           cursor.AtEnd();
}

HostZoneType HostZoneRuleType(const HostZoneRule& rule, std::int64_t utc)
{
    HostZoneType type{rule.StandardOffset, false, rule.StandardName};
    if (!rule.HasDst) return type;
    // The last change at or before `utc` among those of the neighbouring
    // years too, since rule times beyond a day can carry a change over New
    // Year. Where two coincide (all-year daylight saving time ends one year
    // as it starts the next), the start wins.
    const std::int64_t year = HostCivilFromDays(HostFloorDivide(utc + rule.StandardOffset, SecondsPerDay)).Year;
    std::int64_t latest = std::numeric_limits<std::int64_t>::min();
    for (std::int64_t y = year - 1; y <= year + 1; ++y) {
        const std::int64_t end = RuleDay(y, rule.End) * SecondsPerDay + rule.End.Time - rule.DstOffset;
        const std::int64_t start = RuleDay(y, rule.Start) * SecondsPerDay + rule.Start.Time - rule.StandardOffset;
        if (end <= utc && end >= latest) {
            latest = end;
            type.Dst = false;
        }
        if (start <= utc && start >= latest) {
            latest = start;
            type.Dst = true;
        }
    }
    if (type.Dst) {
        type.Offset = rule.DstOffset;
        type.Name = rule.DstName;
    }
    return type;
}
