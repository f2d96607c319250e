// SPDX-License-Identifier: MIT
// Local time from the system's zone file, without the C library's time
// zone machinery: that reads the TZ variable (this program reads no
// environment variable) and costs several system calls per run. Nothing
// outside platform/ (and the platform's own tests) includes this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

// `utc` as the local time of the zone in force: year, month, day, hour,
// minute, second (60 inside a leap second of a zone that counts them),
// weekday, day of the year, tm_isdst, tm_gmtoff and tm_zone (which points
// into the zone's storage and changes when another zone is loaded). The
// zone is /etc/localtime, read once, on first use; without a usable file
// the time is UTC. Answers false, with `local` untouched, only when the
// year does not fit the structure.
bool HostLocalTime(std::time_t utc, std::tm& local);

// For tests: put another zone in force, from the bytes of a zone file
// (copied) or from a path. Answer false, with UTC in force, when the data is
// not a usable zone file.
bool HostLoadZone(const std::uint8_t* data, std::size_t size);
bool HostLoadZoneFile(const char* path);
// Forgets the zone in force: the next HostLocalTime reads /etc/localtime.
void HostResetZone();
