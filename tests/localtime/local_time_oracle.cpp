// SPDX-License-Identifier: MIT
#include "tests/localtime/local_time_oracle.h"

#include "platform/host_local_time.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unistd.h>

namespace localtime_test {

namespace {

// The TZ value last installed by UseTz, empty when none is known. Code that changes TZ in another
// way must clear it, or a later UseTz with the same value does nothing.
std::string current;

void UseTz(const std::string& tz)
{
    if (tz == current) return;
    setenv("TZ", tz.c_str(), 1);
    // localtime_r need not look at TZ again by itself, so the new value is made to count here.
    tzset();
    current = tz;
}

std::string Describe(const std::tm& t)
{
    char text[160];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d wday %d yday %d dst %d off %ld %s",
                  t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, t.tm_wday, t.tm_yday,
                  t.tm_isdst, static_cast<long>(t.tm_gmtoff), t.tm_zone ? t.tm_zone : "(none)");
    return text;
}

bool Same(const std::tm& a, const std::tm& b)
{
    // Names are compared by their text, since the two sides keep them in different storage. A
    // missing name on either side counts as a difference.
    return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday && a.tm_hour == b.tm_hour &&
           a.tm_min == b.tm_min && a.tm_sec == b.tm_sec && a.tm_wday == b.tm_wday && a.tm_yday == b.tm_yday &&
           a.tm_isdst == b.tm_isdst && a.tm_gmtoff == b.tm_gmtoff && a.tm_zone != nullptr && b.tm_zone != nullptr &&
           std::strcmp(a.tm_zone, b.tm_zone) == 0;
}

bool SameKind(const std::tm& a, const std::tm& b)
{
    // Unlike Same, this needs both names to be present; it is given the oracle's results only.
    return a.tm_isdst == b.tm_isdst && a.tm_gmtoff == b.tm_gmtoff && std::strcmp(a.tm_zone, b.tm_zone) == 0;
}


void Put32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    // Highest byte first, as zone files store numbers.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void Put64(std::vector<std::uint8_t>& out, std::int64_t value)
{
    // Made unsigned before the shift, so negative times split into plain bit patterns: -1 becomes
    // 0xFFFFFFFF twice.
    const auto bits = static_cast<std::uint64_t>(value);
    Put32(out, static_cast<std::uint32_t>(bits >> 32));
    Put32(out, static_cast<std::uint32_t>(bits));
}

void PutBlock(std::vector<std::uint8_t>& out, char version, int timeSize, const std::vector<std::int64_t>& times,
              const std::vector<std::uint8_t>& indices, const std::vector<TestType>& types,
              const std::vector<TestLeap>& leaps)
{
    std::string names;
    std::vector<std::uint8_t> nameIndex;
    for (const TestType& type : types) {
        // Where the name starts among the joined names: "AAA" and "BBB" get 0 and 4, the NUL
        // counted. The offset is one byte, so names must start below 256.
        nameIndex.push_back(static_cast<std::uint8_t>(names.size()));
        names += type.Name;
        names += '\0';
    }
    out.insert(out.end(), {'T', 'Z', 'i', 'f', static_cast<std::uint8_t>(version)});
    out.insert(out.end(), 15, 0);
    // The first two counts are for the standard/wall and UT/local indicators, which are left out.
    // The order of the counts and of the tables after them is fixed by the format.
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, static_cast<std::uint32_t>(leaps.size()));
    Put32(out, static_cast<std::uint32_t>(times.size()));
    Put32(out, static_cast<std::uint32_t>(types.size()));
    Put32(out, static_cast<std::uint32_t>(names.size()));
    for (std::int64_t time : times) {
        if (timeSize == 4)
            Put32(out, static_cast<std::uint32_t>(static_cast<std::int32_t>(time)));
        else
            Put64(out, time);
    }
    // The header counts only the times, so the caller must give exactly one index for each.
    out.insert(out.end(), indices.begin(), indices.end());
    for (std::size_t i = 0; i < types.size(); ++i) {
        Put32(out, static_cast<std::uint32_t>(types[i].Offset));
        out.push_back(types[i].Dst ? 1 : 0);
        out.push_back(nameIndex[i]);
    }
    out.insert(out.end(), names.begin(), names.end());
    for (const TestLeap& leap : leaps) {
        if (timeSize == 4)
            Put32(out, static_cast<std::uint32_t>(static_cast<std::int32_t>(leap.Occurrence)));
        else
            Put64(out, leap.Occurrence);
        Put32(out, static_cast<std::uint32_t>(leap.Correction));
    }
}

} // namespace

std::tm OracleLocalTime(const std::string& tz, std::time_t utc)
{
    UseTz(tz);
    std::tm result{};
    localtime_r(&utc, &result);
    return result;
}

std::string CompareWithOracle(const std::string& tz, std::time_t utc)
{
    const std::tm expected = OracleLocalTime(tz, utc);
    std::tm actual{};
    // A refusal is reported as a difference as well, so callers need only test for an empty
    // string.
    if (!HostLocalTime(utc, actual)) return "HostLocalTime failed at " + std::to_string(utc);
    if (Same(expected, actual)) return {};
    return "at " + std::to_string(static_cast<long long>(utc)) + ": expected " + Describe(expected) + ", got " +
           Describe(actual);
}

int CompareRange(const std::string& tz, std::time_t first, std::time_t last, std::time_t step,
                 const std::string& label)
{
    int failures = 0, changes = 0;
    auto check = [&](std::time_t t) {
        const std::string difference = CompareWithOracle(tz, t);
        // The count rises only on a difference. Five are reported; the sixth is silent and ends
        // the loop below, so a wrong zone does not flood the log.
        if (!difference.empty() && ++failures <= 5) ADD_FAILURE() << label << " " << difference;
    };
    std::tm previous = OracleLocalTime(tz, first);
    check(first);
    for (std::time_t t = first + step; t <= last && failures <= 5; t += step) {
        const std::tm now = OracleLocalTime(tz, t);
        check(t);
        // Only the two ends of a step are compared: a change undone within one step goes unseen,
        // so `step` must be shorter than the shortest period of interest.
        if (!SameKind(previous, now)) {
            // The first second of the new kind.
            std::time_t low = t - step, high = t;
            // `low` always has the previous kind and `high` another, so they close in on a change.
            // A step of 21600 seconds takes at most 15 halvings.
            while (high - low > 1) {
                const std::time_t middle = low + (high - low) / 2;
                if (SameKind(OracleLocalTime(tz, middle), previous))
                    low = middle;
                else
                    high = middle;
            }
            check(high - 1);
            check(high);
            check(high + 1);
            ++changes;
        }
        previous = now;
    }
    return changes;
}

std::optional<std::vector<std::uint8_t>> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string TemporaryPath(const std::string& name)
{
    const char* directory = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. The process id keeps test programs running side by side
    // apart; within one process the names must differ.
    return std::string(directory && *directory ? directory : "/tmp") + "/countl-localtime-" +
           std::to_string(getpid()) + "-" + name;
}

std::vector<std::uint8_t> MakeZoneFile(char version, const std::vector<std::int64_t>& times,
                                       const std::vector<std::uint8_t>& indices, const std::vector<TestType>& types,
                                       const std::optional<std::string>& footer, const std::vector<TestLeap>& leaps)
{
    std::vector<std::uint8_t> out;
    // Version 1 has a single block with 32-bit times and no rule, so `footer` is not used.
    if (version == 0) {
        PutBlock(out, 0, 4, times, indices, types, leaps);
        return out;
    }
    // The 32-bit tables of a newer file are for older readers only: one
    // type is enough for them.
    PutBlock(out, version, 4, {}, {}, {types.front()}, {});
    PutBlock(out, version, 8, times, indices, types, leaps);
    // An empty rule still writes its two newlines; std::nullopt writes nothing.
    if (footer) {
        out.push_back('\n');
        out.insert(out.end(), footer->begin(), footer->end());
        out.push_back('\n');
    }
    return out;
}

std::time_t Utc(int year, int month, int day, int hour, int minute, int second)
{
    // Days from civil, independently of the platform's own.
    const int y = month <= 2 ? year - 1 : year;
    // Rounds down for negative years too: -1 becomes -400 / 400 = -1, where plain division would
    // give 0.
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    // Days since 1 March: July is month 4, and (153 * 4 + 2) / 5 = 122, the length of March to
    // June.
    const int doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the number of days from 0000-03-01 to the epoch. For 1970-01-01 the era is 4 and
    // `doe` 135080: 584388 + 135080 - 719468 = 0.
    const long long days = static_cast<long long>(era) * 146097 + doe - 719468;
    return static_cast<std::time_t>(days * 86400 + hour * 3600 + minute * 60 + second);
}

ZoneGuard::ZoneGuard()
{
    // Copied, because setenv may invalidate the pointer. With TZ unset `saved_` stays empty, which
    // the destructor tells apart from an empty value.
    if (const char* tz = std::getenv("TZ")) saved_ = tz;
}

ZoneGuard::~ZoneGuard()
{
    if (saved_)
        setenv("TZ", saved_->c_str(), 1);
    else
        unsetenv("TZ");
    // Has to come after TZ is put back, since it reads the variable. `current` is cleared because
    // it no longer describes what is installed.
    tzset();
    current.clear();
    HostResetZone();
}

} // namespace localtime_test
