// SPDX-License-Identifier: MIT
// The zone of this process (host_zone.h): read on the first conversion,
// into the part of the call's names the search leaves free, and kept as a
// compact record among the small variables, on pages every run touches;
// its changes and leap seconds, which a zone without them never writes,
// lie apart. A zone whose changes since 1979 do not fit the record keeps a
// window of them, and a moment outside it reads the zone again.
#include "platform/linux/host/host_internal.h"
#include "platform/linux/host/zone/host_zone_internal.h"
#include "platform/linux/posix_helpers.h"

namespace {

HostZoneRecord Zone;
// Apart from the record, so that a zone without changes (UTC, a rule)
// leaves their pages untouched.
HostZoneTables Tables;
bool Loaded = false;

void Load(std::int64_t moment)
{
    Zone.Tables = &Tables;
    HostLoadZone(HostChooseZoneSource(HostEnvironmentValue("TZ")), HostDosMoments, moment, HostCallNamesSpare(), Zone);
    Loaded = true;
}

} // namespace

HostLocalMoment HostLocalTime(std::int64_t moment)
{
    if (!Loaded) {
        Load(moment);
    } else if (!HostRecordHolds(Zone, moment) && moment >= Zone.Exact.From && moment <= Zone.Exact.Until) {
        Load(moment);
    }
    return HostLocalFromRecord(Zone, moment);
}

void HostForgetZone() { Loaded = false; }
