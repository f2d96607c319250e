// SPDX-License-Identifier: MIT
// The zone file: a header, the tables of version 1 with 32-bit times, and
// in version 2 and later the same tables again with 64-bit times, then the
// rule for later years between two newlines. Every count and offset is
// checked against the size, since the file is whatever the system holds.
#include "platform/host_zone.h"

namespace {

constexpr std::size_t HeaderSize = 44;

std::uint32_t Read32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

std::int64_t ReadTime(const std::uint8_t* p, std::uint32_t size)
{
    if (size == 4) return static_cast<std::int32_t>(Read32(p));
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(Read32(p)) << 32 | Read32(p + 4));
}

struct Counts {
    std::uint64_t UtIndicators, StandardIndicators, Leaps, Times, Types, Names;
};

// The header at `at`, and the size of the tables that follow it.
bool ReadHeader(const std::uint8_t* data, std::size_t size, std::size_t at, std::uint32_t timeSize,
                std::uint8_t& version, Counts& counts, std::uint64_t& tablesSize)
{
    if (size < HeaderSize || at > size - HeaderSize) return false;
    const std::uint8_t* p = data + at;
    if (p[0] != 'T' || p[1] != 'Z' || p[2] != 'i' || p[3] != 'f') return false;
    version = p[4];
    if (version != 0 && (version < '2' || version > '9')) return false;
    counts = {Read32(p + 20), Read32(p + 24), Read32(p + 28), Read32(p + 32), Read32(p + 36), Read32(p + 40)};
    tablesSize = counts.Times * timeSize + counts.Times + counts.Types * 6 + counts.Names +
                 counts.Leaps * (timeSize + 4) + counts.StandardIndicators + counts.UtIndicators;
    return tablesSize <= size - at - HeaderSize;
}

// The tables that serve: types, names and indices that point inside, times
// and leap seconds in order.
bool CheckTables(const std::uint8_t* tables, const Counts& counts, std::uint32_t timeSize, HostZoneData& zone)
{
    if (counts.Types == 0 || counts.Types > 256 || counts.Names == 0) return false;
    if ((counts.StandardIndicators != 0 && counts.StandardIndicators != counts.Types) ||
        (counts.UtIndicators != 0 && counts.UtIndicators != counts.Types))
        return false;
    zone.TimeSize = timeSize;
    zone.TimeCount = static_cast<std::uint32_t>(counts.Times);
    zone.TypeCount = static_cast<std::uint32_t>(counts.Types);
    zone.NameCount = static_cast<std::uint32_t>(counts.Names);
    zone.LeapCount = static_cast<std::uint32_t>(counts.Leaps);
    zone.Times = tables;
    zone.Indices = zone.Times + counts.Times * timeSize;
    zone.Types = zone.Indices + counts.Times;
    zone.Names = reinterpret_cast<const char*>(zone.Types + counts.Types * 6);
    zone.Leaps = zone.Types + counts.Types * 6 + counts.Names;

    for (std::uint32_t i = 0; i < zone.TimeCount; ++i) {
        if (zone.Indices[i] >= zone.TypeCount) return false;
        if (i > 0 && ReadTime(zone.Times + i * timeSize, timeSize) <=
                         ReadTime(zone.Times + (i - 1) * timeSize, timeSize))
            return false;
    }
    for (std::uint32_t i = 0; i < zone.TypeCount; ++i) {
        const std::uint8_t* type = zone.Types + i * 6;
        // An offset of -2^31 could not be negated; a flag other than 0 or 1
        // is no flag.
        if (Read32(type) == 0x80000000u || type[4] > 1 || type[5] >= zone.NameCount) return false;
    }
    if (zone.Names[zone.NameCount - 1] != '\0') return false;
    const std::uint32_t leapSize = timeSize + 4;
    for (std::uint32_t i = 1; i < zone.LeapCount; ++i)
        if (ReadTime(zone.Leaps + i * leapSize, timeSize) <= ReadTime(zone.Leaps + (i - 1) * leapSize, timeSize))
            return false;
    return true;
}

HostZoneType TypeAt(const HostZoneData& zone, std::uint32_t index)
{
    const std::uint8_t* type = zone.Types + index * 6;
    return {static_cast<std::int32_t>(Read32(type)), type[4] != 0, zone.Names + type[5]};
}

} // namespace

bool HostParseZoneFile(const std::uint8_t* data, std::size_t size, HostZoneData& zone)
{
    zone = {};
    std::uint8_t version = 0;
    Counts counts{};
    std::uint64_t tablesSize = 0;
    if (data == nullptr || !ReadHeader(data, size, 0, 4, version, counts, tablesSize)) return false;
    if (version == 0) return CheckTables(data + HeaderSize, counts, 4, zone);

    // Version 2 and later: the 64-bit tables, then the rule.
    const std::size_t second = HeaderSize + static_cast<std::size_t>(tablesSize);
    if (!ReadHeader(data, size, second, 8, version, counts, tablesSize) || version == 0) return false;
    const std::size_t tables = second + HeaderSize;
    if (!CheckTables(data + tables, counts, 8, zone)) return false;

    // A missing, empty or unreadable rule leaves the last transition's type
    // in force, as in a version 1 file.
    const std::size_t footer = tables + static_cast<std::size_t>(tablesSize);
    if (footer < size && data[footer] == '\n') {
        const char* text = reinterpret_cast<const char*>(data + footer + 1);
        std::size_t length = 0;
        while (footer + 1 + length < size && text[length] != '\n') ++length;
        if (footer + 1 + length < size && length > 0) zone.HasRule = HostParseZoneRule(text, length, zone.Rule);
    }
    return true;
}

HostZoneType HostZoneFileType(const HostZoneData& zone, std::int64_t utc)
{
    const std::uint32_t count = zone.TimeCount;
    const std::uint32_t size = zone.TimeSize;
    if (count == 0) return zone.HasRule ? HostZoneRuleType(zone.Rule, utc) : TypeAt(zone, 0);
    if (utc < ReadTime(zone.Times, size)) return TypeAt(zone, 0);
    if (zone.HasRule && utc > ReadTime(zone.Times + (count - 1) * size, size)) return HostZoneRuleType(zone.Rule, utc);
    // The last transition at or before `utc`.
    std::uint32_t low = 0, high = count; // times[low] <= utc < times[high]
    while (high - low > 1) {
        const std::uint32_t middle = low + (high - low) / 2;
        if (ReadTime(zone.Times + middle * size, size) <= utc)
            low = middle;
        else
            high = middle;
    }
    return TypeAt(zone, zone.Indices[low]);
}

HostLeapCorrection HostZoneLeapCorrection(const HostZoneData& zone, std::int64_t utc)
{
    const std::uint32_t leapSize = zone.TimeSize + 4;
    for (std::uint32_t i = zone.LeapCount; i-- > 0;) {
        const std::uint8_t* leap = zone.Leaps + i * leapSize;
        if (ReadTime(leap, zone.TimeSize) > utc) continue;
        const std::int64_t correction = static_cast<std::int32_t>(Read32(leap + zone.TimeSize));
        const std::int64_t before =
            i == 0 ? 0 : static_cast<std::int32_t>(Read32(leap - leapSize + zone.TimeSize));
        return {correction, ReadTime(leap, zone.TimeSize) == utc && correction > before};
    }
    return {0, false};
}
