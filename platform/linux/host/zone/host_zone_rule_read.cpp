// SPDX-License-Identifier: MIT
// The POSIX TZ rule, read by the letter:
//   std offset [dst [offset] [,start[/time],end[/time]]]
// names of three or more letters, or <...> of three or more letters,
// digits, '+' and '-'; offsets [+-]hh[:mm[:ss]] up to 24 hours; dates Jn
// (1-365), n (0-365) or Mm.w.d; times [+-]hhh[:mm[:ss]] up to 167 hours
// either way (TZif version 3). Nothing may be left over.
#include "platform/linux/host/zone/host_zone_internal.h"

namespace {

struct Cursor {
    std::string_view Text;
    std::size_t At = 0;

    bool Done() const { return At == Text.size(); }
    char Peek() const { return Done() ? '\0' : Text[At]; }
    bool Take(char c)
    {
        if (Peek() != c) return false;
        ++At;
        return true;
    }
};

constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool ReadName(Cursor& in)
{
    std::size_t length = 0;
    if (in.Take('<')) {
        while (!in.Done() && (IsLetter(in.Peek()) || IsDigit(in.Peek()) || in.Peek() == '+' || in.Peek() == '-')) {
            ++in.At;
            ++length;
        }
        return in.Take('>') && length >= 3;
    }
    while (IsLetter(in.Peek())) {
        ++in.At;
        ++length;
    }
    return length >= 3;
}

// At most `digits` digits, at least one.
bool ReadNumber(Cursor& in, unsigned digits, std::uint32_t& value)
{
    value = 0;
    unsigned count = 0;
    while (count < digits && IsDigit(in.Peek())) {
        value = value * 10 + static_cast<std::uint32_t>(in.Peek() - '0');
        ++in.At;
        ++count;
    }
    return count > 0 && !IsDigit(in.Peek());
}

// [+-]h[:mm[:ss]] with the hours at most `maxHours`; positive is west of
// Greenwich for an offset, later in the day for a time.
bool ReadHours(Cursor& in, std::uint32_t maxHours, std::int32_t& seconds)
{
    bool negative = false;
    if (in.Take('-')) {
        negative = true;
    } else {
        in.Take('+');
    }
    std::uint32_t hours = 0, minutes = 0, secs = 0;
    if (!ReadNumber(in, 3, hours) || hours > maxHours) return false;
    if (in.Take(':')) {
        if (!ReadNumber(in, 2, minutes) || minutes > 59) return false;
        if (in.Take(':') && (!ReadNumber(in, 2, secs) || secs > 59)) return false;
    }
    const auto total = static_cast<std::int32_t>(hours * 3600 + minutes * 60 + secs);
    seconds = negative ? -total : total;
    return true;
}

bool ReadDate(Cursor& in, HostRuleDate& date)
{
    std::uint32_t value = 0;
    if (in.Take('J')) {
        if (!ReadNumber(in, 3, value) || value < 1 || value > 365) return false;
        date.Form = HostRuleDateForm::NoLeapDay;
        date.Day = static_cast<std::uint16_t>(value);
    } else if (in.Take('M')) {
        std::uint32_t week = 0, weekday = 0;
        if (!ReadNumber(in, 2, value) || value < 1 || value > 12) return false;
        if (!in.Take('.') || !ReadNumber(in, 1, week) || week < 1 || week > 5) return false;
        if (!in.Take('.') || !ReadNumber(in, 1, weekday) || weekday > 6) return false;
        date.Form = HostRuleDateForm::MonthWeekDay;
        date.Month = static_cast<std::uint8_t>(value);
        date.Week = static_cast<std::uint8_t>(week);
        date.Weekday = static_cast<std::uint8_t>(weekday);
    } else {
        if (!ReadNumber(in, 3, value) || value > 365) return false;
        date.Form = HostRuleDateForm::ZeroBased;
        date.Day = static_cast<std::uint16_t>(value);
    }
    date.Time = 7200;
    return !in.Take('/') || ReadHours(in, 167, date.Time);
}

} // namespace

HostRuleReading HostReadRule(std::string_view text, HostZoneRule& rule)
{
    Cursor in{text};
    HostZoneRule read{};
    std::int32_t west = 0;
    if (!ReadName(in) || !ReadHours(in, 24, west)) return HostRuleReading::Invalid;
    read.StdOffset = -west;
    read.DstOffset = read.StdOffset;
    if (in.Done()) {
        rule = read;
        return HostRuleReading::Complete;
    }
    if (!ReadName(in)) return HostRuleReading::Invalid;
    read.HasDst = true;
    read.DstOffset = read.StdOffset + 3600;
    if (!in.Done() && in.Peek() != ',') {
        if (!ReadHours(in, 24, west)) return HostRuleReading::Invalid;
        read.DstOffset = -west;
    }
    if (in.Done()) {
        read.Start = {HostRuleDateForm::MonthWeekDay, 3, 2, 0, 0, 7200};
        read.End = {HostRuleDateForm::MonthWeekDay, 11, 1, 0, 0, 7200};
        rule = read;
        return HostRuleReading::NoDates;
    }
    if (!in.Take(',') || !ReadDate(in, read.Start) || !in.Take(',') || !ReadDate(in, read.End) || !in.Done()) {
        return HostRuleReading::Invalid;
    }
    rule = read;
    return HostRuleReading::Complete;
}
