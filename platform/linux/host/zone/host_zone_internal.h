// SPDX-License-Identifier: MIT
// The pieces of the zone reader (host_zone.h) that its own files share, and
// its tests and fuzzer: the POSIX rule, the TZif file's parts, the compact
// record a conversion reads, and the choice of the zone from TZ.
// Nothing outside platform/ (and the platform's own tests and fuzzers)
// includes this.
#pragma once

#include "platform/linux/host/zone/host_zone.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <string_view>

constexpr std::int64_t HostEarliestMoment = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t HostLatestMoment = std::numeric_limits<std::int64_t>::max();

// --- The POSIX rule (TZ, and the footer of a TZif file).

// A date of the rule: Jn (1-365, February 29th never counted), n (0-365,
// counted) or Mm.w.d (month 1-12, week 1-5 where 5 is the last, weekday
// 0-6 from Sunday), and the local time of day it changes at, in seconds
// (-167 to 167 hours: TZif version 3 footers go past the day).
enum class HostRuleDateForm : std::uint8_t { NoLeapDay, ZeroBased, MonthWeekDay };
struct HostRuleDate {
    HostRuleDateForm Form;
    std::uint8_t Month;
    std::uint8_t Week;
    std::uint8_t Weekday;
    std::uint16_t Day;
    std::int32_t Time;
};

// Offsets are seconds east of Greenwich, the sign POSIX writes reversed.
// Without summer time DstOffset equals StdOffset and the dates are unused.
// (The records here are plain, with no initialisers of their own: the
// loaded zone's record lies among the zero-initialised variables and takes
// no code at start.)
struct HostZoneRule {
    std::int32_t StdOffset;
    std::int32_t DstOffset;
    bool HasDst;
    HostRuleDate Start;
    HostRuleDate End;
};

// How much of a TZ value the rule reader took.
enum class HostRuleReading : std::uint8_t {
    Invalid,  // not a POSIX rule
    Complete, // standard time alone, or with summer time and both its dates
    NoDates,  // a summer time named without its dates: the default dates are in the rule
};
// Reads a whole POSIX TZ rule. A summer time without dates takes the US
// rule, M3.2.0,M11.1.0 (both at 02:00), as the default.
HostRuleReading HostReadRule(std::string_view text, HostZoneRule& rule); // host_zone_rule_read.cpp

// The instants (UTC) a rule's summer time starts and ends in a year (both
// 0 for a rule without summer time).
struct HostRuleYear {
    std::int64_t Year;
    std::int64_t Start;
    std::int64_t End;
};
HostRuleYear HostRuleChanges(const HostZoneRule& rule, std::int64_t year); // host_zone_rule.cpp
// The offset the rule gives a moment; `year` caches the changes of the
// moment's year (Year = HostEarliestMoment: none yet).
std::int32_t HostRuleOffset(const HostZoneRule& rule, std::int64_t moment, HostRuleYear& year);

// --- The TZif file (RFC 8536): its header and data block, checked.

// The data block a reader uses: version 1's 32-bit block, or the 64-bit one
// of version 2 and later, each part a span of the file's bytes.
struct HostTzifBlock {
    unsigned TimeSize = 4; // 4 or 8 bytes a time
    std::uint32_t TransitionCount = 0;
    std::uint32_t TypeCount = 0;
    std::uint32_t LeapCount = 0;
    std::span<const std::uint8_t> Times;   // TransitionCount times, ascending
    std::span<const std::uint8_t> Indices; // TransitionCount type indices, each < TypeCount
    std::span<const std::uint8_t> Types;   // TypeCount records of 6 bytes
    std::span<const std::uint8_t> Leaps;   // LeapCount records of TimeSize + 4 bytes
    // The footer (version 2 and later): after the last transition, the
    // rule; one it cannot read gives UTC there.
    bool HasFooterRule = false;
    HostZoneRule FooterRule{};
};
// Checks every count and index against the bytes; false for anything that
// is no valid TZif file.
bool HostReadTzif(std::span<const std::uint8_t> bytes, HostTzifBlock& block); // host_zone_tzif.cpp

// The parts of a checked block, its indices in range. The file's numbers
// are big-endian; the hosts this runs on are not.
static_assert(std::endian::native == std::endian::little);
inline std::uint32_t HostTzifWord(const std::uint8_t* at)
{
    std::uint32_t word;
    std::memcpy(&word, at, sizeof word);
    return __builtin_bswap32(word);
}
inline std::int64_t HostTzifNumber(const std::uint8_t* at, unsigned size)
{
    if (size == 4) return static_cast<std::int32_t>(HostTzifWord(at));
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return static_cast<std::int64_t>(__builtin_bswap64(word));
}
inline std::int64_t HostTzifTime(const HostTzifBlock& block, std::uint32_t index)
{
    return HostTzifNumber(block.Times.data() + std::size_t{index} * block.TimeSize, block.TimeSize);
}
inline std::int32_t HostTzifOffset(const HostTzifBlock& block, std::uint32_t type)
{
    return static_cast<std::int32_t>(HostTzifWord(block.Types.data() + std::size_t{type} * 6));
}
inline std::int32_t HostTzifTransitionOffset(const HostTzifBlock& block, std::uint32_t index)
{
    return HostTzifOffset(block, block.Indices[index]);
}
inline std::int64_t HostTzifLeapTime(const HostTzifBlock& block, std::uint32_t index)
{
    return HostTzifNumber(block.Leaps.data() + std::size_t{index} * (block.TimeSize + 4), block.TimeSize);
}
inline std::int32_t HostTzifLeapCorrection(const HostTzifBlock& block, std::uint32_t index)
{
    return static_cast<std::int32_t>(
        HostTzifWord(block.Leaps.data() + std::size_t{index} * (block.TimeSize + 4) + block.TimeSize));
}
// The type before the first transition (and of a file without any): the
// first type of standard time, else type 0.
std::uint32_t HostTzifFirstType(const HostTzifBlock& block);

// --- The compact record a conversion reads.

// The moments a record is made for (both ends included).
struct HostMomentRange {
    std::int64_t From;
    std::int64_t Until;
};
// The local times a DOS date can hold, 1980-01-01 to 2107-12-31: a file's
// record widens them by the largest offset the file has.
constexpr HostMomentRange HostDosMoments{315532800, 4354819200};
constexpr HostMomentRange HostAllMoments{HostEarliestMoment, HostLatestMoment};

// What conversions of moments in [ValidFrom, ValidUntil) need: the offsets
// as a list of changes (times ascending), before the first one
// BeforeOffset; from RuleFrom on the rule, when there is one; and the leap
// second corrections likewise. Moments outside Exact, the range the record
// was made for widened by the zone's largest offset, have a local date
// outside that range too, with some offset of the zone; inside it they
// are exact. A zone whose changes in that range do not fit keeps a window
// of them around a moment, and ValidFrom and ValidUntil say where the
// window ends. 128 changes hold every zone of tzdata since 1980 but four
// that predict changes to come (Casablanca, El Aaiun, Gaza, Hebron, which
// then keep a window of 128): Berlin and New York have 116 up to 2037,
// where zic stops writing them out. The tables take 1.8 KiB, of which a
// conversion of a file's times writes only what the zone has.
constexpr std::size_t HostZoneChangeCapacity = 128;
constexpr std::size_t HostZoneLeapCapacity = 20;
// The changes and leap seconds a record keeps, apart from the record and
// on a page of their own (a large buffer to the link: the program's layout
// puts it apart from the small variables): a zone that has neither (UTC,
// a rule alone) writes nothing of them, and so touches none of it.
struct alignas(4096) HostZoneTables {
    std::int64_t ChangeTimes[HostZoneChangeCapacity];
    std::int32_t ChangeOffsets[HostZoneChangeCapacity];
    std::int64_t LeapTimes[HostZoneLeapCapacity];
    std::int32_t LeapCorrections[HostZoneLeapCapacity];
};
struct HostZoneRecord {
    HostMomentRange Exact; // the moments it was made for, widened by the offsets
    std::int64_t ValidFrom;
    std::int64_t ValidUntil; // exclusive, except at HostLatestMoment
    std::int32_t BeforeOffset;
    std::uint8_t ChangeCount; // up to HostZoneChangeCapacity
    std::uint8_t LeapCount;
    bool HasRule;
    std::int32_t LeapBefore; // the correction before the first leap kept
    std::int64_t RuleFrom;
    HostZoneRule Rule;
    HostRuleYear RuleYear;
    HostZoneTables* Tables; // its owner's, never null; read only up to the counts
};

// Whether the record answers a moment.
constexpr bool HostRecordHolds(const HostZoneRecord& record, std::int64_t moment)
{
    return moment >= record.ValidFrom && (moment < record.ValidUntil || record.ValidUntil == HostLatestMoment);
}

// The record of UTC, and of a rule alone (inline: a run that reads a file
// runs the same code).
inline void HostKeepUtc(HostZoneRecord& record)
{
    record.Exact = HostAllMoments;
    record.ValidFrom = HostEarliestMoment;
    record.ValidUntil = HostLatestMoment;
    record.BeforeOffset = 0;
    record.ChangeCount = 0;
    record.LeapCount = 0;
    record.HasRule = false;
    record.LeapBefore = 0;
    record.RuleFrom = HostLatestMoment;
    record.Rule = HostZoneRule{0, 0, false, {}, {}};
    record.RuleYear = {HostEarliestMoment, 0, 0};
}
inline void HostKeepRule(const HostZoneRule& rule, HostZoneRecord& record)
{
    HostKeepUtc(record);
    record.HasRule = true;
    record.RuleFrom = HostEarliestMoment;
    record.Rule = rule;
    record.BeforeOffset = rule.StdOffset;
}
// The record of a checked file, for the moments of `wanted`, holding
// `moment` where it keeps a window.
void HostKeepZone(const HostTzifBlock& block, HostMomentRange wanted, std::int64_t moment, HostZoneRecord& record);
// The local time of a moment the record holds (host_zone_lookup.cpp).
HostLocalMoment HostLocalFromRecord(HostZoneRecord& record, std::int64_t moment);

// --- Which zone: TZ read once (host_zone_source.cpp).

enum class HostZoneSourceKind : std::uint8_t {
    Utc,         // TZ empty, or nothing else could be read
    Rule,        // TZ is a complete rule: no file is opened
    File,        // the file of Path (when it fails: Fallback if it reads, else UTC)
};
struct HostZoneSource {
    HostZoneSourceKind Kind = HostZoneSourceKind::Utc;
    HostZoneRule Rule{};        // Kind Rule
    std::string_view Directory; // Kind File: the directory a relative name is under ("" for none)
    std::string_view Name;      // the file's name or path
    bool HasFallback = false;   // the value as a rule, when the file fails
    HostZoneRule Fallback{};
};
// `tz`: TZ's value, or null when it is unset.
HostZoneSource HostChooseZoneSource(const char* tz);

// Reads the zone of a source into `record`, for `wanted` around `moment`,
// using `scratch` for the file's path and bytes (a file longer than it is
// read through a mapping of its own).
void HostLoadZone(const HostZoneSource& source, HostMomentRange wanted, std::int64_t moment, std::span<char> scratch,
                  HostZoneRecord& record);
// The record of a file's bytes; false when they are no valid TZif file.
bool HostKeepZoneBytes(std::span<const std::uint8_t> bytes, HostMomentRange wanted, std::int64_t moment,
                       HostZoneRecord& record);
