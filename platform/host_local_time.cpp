// SPDX-License-Identifier: MIT
// Local time from /etc/localtime, read once per process with three system
// calls (open, read, close) and never from the TZ variable.
#include "platform/host_local_time.h"

#include "platform/host_zone.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <unistd.h>

namespace {

constexpr std::int64_t SecondsPerDay = 86400;

// Filled on first use; zero until then, so no constructor runs at start-up.
struct LocalZone {
    bool Loaded;
    bool Usable; // otherwise UTC
    HostZoneData Data;
    // Room for any real zone file (the largest are a few kilobytes); a file
    // that fills it is taken as no zone file.
    std::uint8_t Bytes[64 * 1024];
};
LocalZone zone;

bool Install(std::size_t size)
{
    zone.Loaded = true;
    zone.Usable = HostParseZoneFile(zone.Bytes, size, zone.Data);
    return zone.Usable;
}

std::size_t ReadZoneFile(const char* path)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    ssize_t got;
    do {
        got = read(fd, zone.Bytes, sizeof zone.Bytes);
    } while (got < 0 && errno == EINTR);
    close(fd);
    // A short read of a regular file is its end, so one read is the whole
    // file unless it filled the buffer, which no zone file does.
    if (got <= 0 || static_cast<std::size_t>(got) >= sizeof zone.Bytes) return 0;
    return static_cast<std::size_t>(got);
}

} // namespace

bool HostLoadZone(const std::uint8_t* data, std::size_t size)
{
    if (data == nullptr || size >= sizeof zone.Bytes) return Install(0);
    std::memmove(zone.Bytes, data, size);
    return Install(size);
}

bool HostLoadZoneFile(const char* path) { return Install(ReadZoneFile(path)); }

void HostResetZone() { zone.Loaded = false; }

bool HostLocalTime(std::time_t utc, std::tm& local)
{
    // Far enough out that no year fits an int, and near enough that no sum
    // below overflows.
    constexpr std::int64_t limit = std::int64_t{1} << 58;
    const std::int64_t time = utc;
    if (time <= -limit || time >= limit) return false;
    if (!zone.Loaded) HostLoadZoneFile("/etc/localtime");

    HostZoneType type{0, false, "UTC"};
    HostLeapCorrection leap{0, false};
    if (zone.Usable) {
        type = HostZoneFileType(zone.Data, time);
        leap = HostZoneLeapCorrection(zone.Data, time);
    }
    // An inserted leap second counts already, so the clock shows the second
    // before it, as :60.
    const std::int64_t seconds = time + type.Offset - leap.Seconds;
    const std::int64_t days = HostFloorDivide(seconds, SecondsPerDay);
    const std::int64_t ofDay = seconds - days * SecondsPerDay;
    const HostCivilDate date = HostCivilFromDays(days);
    if (date.Year - 1900 < std::numeric_limits<int>::min() || date.Year - 1900 > std::numeric_limits<int>::max())
        return false;

    local = {};
    local.tm_year = static_cast<int>(date.Year - 1900);
    local.tm_mon = static_cast<int>(date.Month - 1);
    local.tm_mday = static_cast<int>(date.Day);
    local.tm_hour = static_cast<int>(ofDay / 3600);
    local.tm_min = static_cast<int>(ofDay / 60 % 60);
    local.tm_sec = static_cast<int>(ofDay % 60 + (leap.Inserted ? 1 : 0));
    local.tm_wday = static_cast<int>((days % 7 + 7 + 4) % 7); // 1970-01-01 was a Thursday
    local.tm_yday = static_cast<int>(days - HostDaysFromCivil(date.Year, 1, 1));
    local.tm_isdst = type.Dst ? 1 : 0;
    local.tm_gmtoff = type.Offset;
    local.tm_zone = type.Name;
    return true;
}
