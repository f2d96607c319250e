// SPDX-License-Identifier: MIT
// A moment's local time from the compact record: its offset, from the
// record's changes or its rule, less the leap seconds in force.
#include "platform/linux/host/zone/host_zone_internal.h"

namespace {

// Moments this far out have no date any conversion asks for; they pass
// unchanged, so that no offset can wrap them around.
constexpr std::int64_t Farthest = std::int64_t{1} << 62;

// The last of `count` ascending times at or before the moment, or -1.
int LastAtOrBefore(const std::int64_t* times, std::uint8_t count, std::int64_t moment)
{
    int low = 0, high = count;
    while (low < high) {
        const int middle = (low + high) / 2;
        if (times[middle] <= moment) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low - 1;
}

} // namespace

HostLocalMoment HostLocalFromRecord(HostZoneRecord& record, std::int64_t moment)
{
    if (moment > Farthest || moment < -Farthest) return {moment, false};
    const HostZoneTables& tables = *record.Tables;
    std::int32_t offset = record.BeforeOffset;
    if (record.HasRule && moment >= record.RuleFrom) {
        offset = record.Rule.HasDst ? HostRuleOffset(record.Rule, moment, record.RuleYear) : record.Rule.StdOffset;
    } else if (const int change = LastAtOrBefore(tables.ChangeTimes, record.ChangeCount, moment); change >= 0) {
        offset = tables.ChangeOffsets[change];
    }
    std::int32_t correction = record.LeapBefore;
    bool inserted = false;
    if (const int leap = LastAtOrBefore(tables.LeapTimes, record.LeapCount, moment); leap >= 0) {
        correction = tables.LeapCorrections[leap];
        // The second a positive correction begins with is the inserted one.
        const std::int32_t before = leap > 0 ? tables.LeapCorrections[leap - 1] : record.LeapBefore;
        inserted = moment == tables.LeapTimes[leap] && correction > before;
    }
    return {moment + offset - correction, inserted};
}
