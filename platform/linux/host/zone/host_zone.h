// SPDX-License-Identifier: MIT
// The local time of the host's file times: the zone TZ names, read once per
// process on the first conversion (a run that converts nothing reads no
// zone), with one open, one read and one close of its file, and kept as a
// compact record for every later conversion.
//
// Which zone:
//   - TZ unset: /etc/localtime; when it is missing or no valid zone file,
//     UTC.
//   - TZ empty: UTC, opening nothing. (glibc reads /etc/localtime for an
//     empty TZ; musl, which the shipped program was built on, and the
//     reference tz code take UTC, as the manual page says.)
//   - TZ ":NAME": the file NAME, an absolute path as it is, else under
//     /usr/share/zoneinfo/; when it fails, NAME as a POSIX rule if it is
//     one, else UTC. ":" alone is UTC.
//   - TZ a complete POSIX rule, one that needs no file (standard time
//     alone, "UTC0", "EST5", "<+0330>-3:30", or with summer time and both
//     its dates in any form: Jn, n, Mm.w.d, each with a /time of -167 to 167
//     hours as TZif version 3 footers write them): the rule itself, and no
//     file is opened. (glibc looks for a file of that name first; only a
//     file named like a complete rule, which tzdata has none of but GMT0,
//     GMT+0 and GMT-0, which say the same, could tell the two apart.)
//   - Any other value ("Europe/Berlin", "UTC", "EST5EDT", an absolute path):
//     that file, an absolute path as it is, else under /usr/share/zoneinfo/
//     (TZDIR is not read); when it fails, the value as a POSIX rule if it
//     is one, else UTC. A summer time named without its dates ("XYZ5ABC")
//     takes the US rule, M3.2.0,M11.1.0: glibc takes the dates from the
//     posixrules file (America/New_York), which agrees from 2007 on and
//     keeps the US rules of earlier years before that.
// A value that is no POSIX rule by the letter (a part missing or out of
// range, anything left over) is none: glibc reads some of those as rules
// of its own making; here they are UTC. A rule's changes are those of the
// moment's year in UTC, as glibc takes them, for every year: glibc's own
// for years before 1970 follow no calendar, and no DOS date reaches there.
//
// A file is opened with O_RDONLY|O_CLOEXEC|O_NONBLOCK|O_NOCTTY, so that a
// FIFO named by TZ never holds a run; anything that is no valid TZif file
// (RFC 8536, versions 1 to 4) counts as failing. Of a file, as glibc reads
// one: the 64-bit data of version 2 and later; before the first transition
// (and in a file without any) the first type of standard time, else type 0;
// from the last transition on the footer's rule when the file has one, UTC
// when its footer is no rule, else the last transition's type. Leap seconds
// (the right/ zones) are taken off as glibc does: the correction in force
// at a moment is subtracted, and the inserted second itself shows 60
// seconds.
#pragma once

#include <cstdint>

// A moment as local time: seconds from 1970-01-01 00:00 of the zone's
// calendar, and whether it is an inserted leap second (whose seconds field
// shows 60: one more than these seconds give).
struct HostLocalMoment {
    std::int64_t Seconds;
    bool LeapSecond;
};

// The local time of a moment (seconds since the epoch). Moments whose
// local date is far outside 1980-2107 may come out with any of the zone's
// offsets, never wrapping around.
HostLocalMoment HostLocalTime(std::int64_t moment); // host_zone_loaded.cpp

// Forgets the zone read, so that the next conversion reads TZ and its zone
// afresh (for tests that change TZ within one process).
void HostForgetZone();
