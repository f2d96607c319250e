// SPDX-License-Identifier: MIT
// A POSIX rule's offset at a moment. Summer time starts at its date's time
// of standard time and ends at its date's time of summer time; which
// changes apply is decided by the moment's year in UTC, as glibc decides
// it: a moment is in summer time when it lies between the two changes of
// that year (from the start to the end, or, where the end comes first in
// the year, outside the span from the end to the start).
#include "platform/linux/host/zone/host_zone_civil.h"
#include "platform/linux/host/zone/host_zone_internal.h"

namespace {

std::int64_t DayOfDate(const HostRuleDate& date, std::int64_t year)
{
    const std::int64_t january1 = HostDaysFromCivil(year, 1, 1);
    switch (date.Form) {
    case HostRuleDateForm::NoLeapDay:
        return january1 + date.Day - 1 + (date.Day >= 60 && HostIsLeapYear(year) ? 1 : 0);
    case HostRuleDateForm::ZeroBased:
        return january1 + date.Day;
    case HostRuleDateForm::MonthWeekDay:
        break;
    }
    const std::int64_t first = HostDaysFromCivil(year, date.Month, 1);
    std::int64_t day = first + (date.Weekday + 7 - HostWeekday(first)) % 7 + 7 * (date.Week - 1);
    const std::int64_t end = first + HostDaysInMonth(year, date.Month);
    while (day >= end) day -= 7; // week 5: the last such weekday
    return day;
}

} // namespace

HostRuleYear HostRuleChanges(const HostZoneRule& rule, std::int64_t year)
{
    if (!rule.HasDst) return {year, 0, 0};
    return {year, DayOfDate(rule.Start, year) * HostSecondsPerDay + rule.Start.Time - rule.StdOffset,
            DayOfDate(rule.End, year) * HostSecondsPerDay + rule.End.Time - rule.DstOffset};
}

std::int32_t HostRuleOffset(const HostZoneRule& rule, std::int64_t moment, HostRuleYear& year)
{
    if (!rule.HasDst) return rule.StdOffset;
    const std::int64_t which = HostYearOf(moment);
    if (year.Year != which) year = HostRuleChanges(rule, which);
    const bool summer = year.Start < year.End ? moment >= year.Start && moment < year.End
                                              : !(moment >= year.End && moment < year.Start);
    return summer ? rule.DstOffset : rule.StdOffset;
}
