// SPDX-License-Identifier: MIT
// Zone files that are not what they should be: cut short, garbage, hostile
// counts, missing; and the older forms: version 1 alone, no rule.
#include "tests/localtime/local_time_oracle.h"

#include "platform/host_local_time.h"
#include "platform/host_zone.h"

#include <gtest/gtest.h>

#include <random>
#include <unistd.h>

namespace {

using namespace localtime_test;

// Year and day of year together fix the month and the day, so those two are not compared on their
// own. A failed ASSERT here leaves only this helper; the calling test goes on.
void ExpectUtc(std::time_t t)
{
    std::tm local{};
    ASSERT_TRUE(HostLocalTime(t, local));
    EXPECT_EQ(local.tm_gmtoff, 0);
    EXPECT_EQ(local.tm_isdst, 0);
    EXPECT_STREQ(local.tm_zone, "UTC");
    std::tm expected{};
    gmtime_r(&t, &expected);
    EXPECT_EQ(local.tm_year, expected.tm_year);
    EXPECT_EQ(local.tm_yday, expected.tm_yday);
    EXPECT_EQ(local.tm_wday, expected.tm_wday);
    EXPECT_EQ(local.tm_hour, expected.tm_hour);
    EXPECT_EQ(local.tm_sec, expected.tm_sec);
}

// Whatever the zone, the fields stay in their ranges.
void ExpectSane(std::time_t t)
{
    std::tm local{};
    // A refusal is an accepted answer for a damaged zone: only fields that were really filled in
    // are checked.
    if (!HostLocalTime(t, local)) return;
    EXPECT_GE(local.tm_mon, 0);
    EXPECT_LE(local.tm_mon, 11);
    EXPECT_GE(local.tm_mday, 1);
    EXPECT_LE(local.tm_mday, 31);
    EXPECT_GE(local.tm_hour, 0);
    EXPECT_LE(local.tm_hour, 23);
    EXPECT_GE(local.tm_sec, 0);
    // 60 is allowed because a file with leap seconds can show an inserted second.
    EXPECT_LE(local.tm_sec, 60);
    ASSERT_NE(local.tm_zone, nullptr);
}

// From about 1811 to 3237: times on both sides of the 32-bit range, its last second 2147483647,
// both sides of the epoch, and 2100-01-01. With a real file they fall before, among and after the
// transitions.
const std::time_t Probes[] = {-5000000000, -1, 0, 1700000000, 2147483647, 4102444800, 40000000000};

// The reader straight on `bytes`, which the caller holds on the heap at
// their exact size: HostLoadZone copies into a larger buffer, where the
// sanitizers would not see a read past the end.
void ParseInPlace(const std::vector<std::uint8_t>& bytes)
{
    HostZoneData zone{};
    if (!HostParseZoneFile(bytes.data(), bytes.size(), zone)) return;
    for (std::time_t t : Probes) {
        const HostZoneType type = HostZoneFileType(zone, t);
        EXPECT_NE(type.Name, nullptr);
        // The result is dropped: the call is made for the reads it does in the leap table, which
        // have to stay inside `bytes`.
        HostZoneLeapCorrection(zone, t);
    }
}

std::vector<std::uint8_t> Berlin()
{
    auto bytes = ReadFile("/usr/share/zoneinfo/Europe/Berlin");
    // An absent file gives an empty vector, which callers must test for: one skips, the other goes
    // on with random bytes alone.
    return bytes ? *bytes : std::vector<std::uint8_t>{};
}

TEST(DamagedZone, MissingOrUnreadableFileMeansUtc)
{
    ZoneGuard guard;
    EXPECT_FALSE(HostLoadZoneFile("/nonexistent/zone"));
    // Each failed load is followed by a check that UTC is in force, so a refusal has to leave a
    // usable zone behind and not just answer false.
    ExpectUtc(Utc(2024, 7, 1, 12));
    EXPECT_FALSE(HostLoadZoneFile("/")); // a directory: open works, read does not
    ExpectUtc(Utc(2024, 7, 1, 12));
    EXPECT_FALSE(HostLoadZoneFile("/dev/null")); // empty
    ExpectUtc(0);
    EXPECT_FALSE(HostLoadZone(nullptr, 0));
    ExpectUtc(0);
}

TEST(DamagedZone, EveryCutOfARealFile)
{
    ZoneGuard guard;
    const auto whole = Berlin();
    if (whole.empty()) GTEST_SKIP() << "no Europe/Berlin";
    const std::string footer = "\nCET-1CEST,M3.5.0,M10.5.0/3\n";
    ASSERT_GT(whole.size(), footer.size());
    // The test expects the file to end in exactly this rule. Everything before it is header and
    // tables, so a cut at `tablesEnd` or later still holds every table and must load, even with
    // the rule missing or incomplete; one byte less must be refused.
    const std::size_t tablesEnd = whole.size() - footer.size();
    for (std::size_t size = 0; size < whole.size(); ++size) {
        const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
        ParseInPlace(cut);
        const bool loaded = HostLoadZone(cut.data(), cut.size());
        EXPECT_EQ(loaded, size >= tablesEnd) << size;
        if (!loaded) ExpectUtc(Utc(2024, 7, 1, 12));
        for (std::time_t t : Probes) ExpectSane(t);
    }
    // Cut inside the rule: the last transition (October 2037) stays in force.
    ASSERT_TRUE(HostLoadZone(whole.data(), whole.size() - 1));
    std::tm local{};
    ASSERT_TRUE(HostLocalTime(Utc(2050, 7, 1), local));
    // With the rule, July 2050 would be summer time at 7200; 3600 shows that the winter type of
    // the last transition is still used.
    EXPECT_EQ(local.tm_gmtoff, 3600);
}

TEST(DamagedZone, GarbageNeverCrashes)
{
    ZoneGuard guard;
    // The fixed seed gives the same sequence on each run, so a failing round can be repeated with
    // the same zone file.
    std::mt19937 random(20240601);
    const auto whole = Berlin();
    for (int round = 0; round < 4000; ++round) {
        std::vector<std::uint8_t> bytes;
        if (!whole.empty() && round % 2 == 0) {
            // A real file with a few bytes changed, the counts among them.
            bytes = whole;
            for (int flips = 1 + static_cast<int>(random() % 6); flips > 0; --flips) {
                // Every other changed file takes its changes in the first 60 bytes, which hold the
                // 44-byte header with its counts and the start of the tables; the others take them
                // anywhere.
                const std::size_t at = random() % (round % 4 == 0 ? 60 : bytes.size());
                bytes[at] = static_cast<std::uint8_t>(random());
            }
        } else {
            bytes.resize(random() % 600);
            for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
            if (bytes.size() >= 5 && round % 3 == 0) {
                // Random bytes would hardly ever begin with the magic by chance. Writing it in
                // front lets the reader go on to the random counts after it.
                const std::uint8_t header[] = {'T', 'Z', 'i', 'f', static_cast<std::uint8_t>(round % 6 ? '2' : 0)};
                std::copy(std::begin(header), std::end(header), bytes.begin());
            }
        }
        ParseInPlace(bytes);
        // Either answer will do. The probes then run on whatever zone this leaves in force.
        HostLoadZone(bytes.data(), bytes.size());
        for (std::time_t t : Probes) ExpectSane(t);
        if (HasFailure()) break;
    }
}

TEST(DamagedZone, HostileCountsAreRefused)
{
    ZoneGuard guard;
    auto bytes = MakeZoneFile('2', {0, 100}, {0, 1}, {{0, false, "AAA"}, {3600, true, "BBB"}}, "AAA0");
    // The unchanged file has to load first, or the refusals below would prove nothing. It also
    // puts "AAA" in force at time 0, so the "UTC" expected after the first refusal cannot be a
    // leftover.
    ASSERT_TRUE(HostLoadZone(bytes.data(), bytes.size()));
    const std::size_t second = 44 + 6 + 4; // the second header: after one type and its name
    auto withCount = [&](std::size_t field, std::uint32_t value) {
        auto changed = bytes;
        // The six counts start 20 bytes into the header, after magic, version and 15 reserved
        // bytes, and are big-endian. Field 3, the number of times, is thus at 54 + 20 + 12 = 86.
        for (int i = 0; i < 4; ++i) changed[second + 20 + field * 4 + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
        return changed;
    };
    ASSERT_EQ(bytes[second], 'T');
    for (std::size_t field = 0; field < 6; ++field) {
        // The first two are negative when taken as signed. 0x20000000 times 8 bytes is 2^32, which
        // wraps to 0 in 32-bit arithmetic. 12345 is an ordinary number, but more than the file has
        // room for.
        for (std::uint32_t value : {0xFFFFFFFFu, 0x80000000u, 0x20000000u, 12345u}) {
            const auto changed = withCount(field, value);
            EXPECT_FALSE(HostLoadZone(changed.data(), changed.size())) << field << " " << value;
            ExpectUtc(0);
        }
    }
    // Index past the types, name past the names, times out of order.
    auto changed = bytes;
    // The indices follow two 8-byte times. Types are 0 and 1, so 2 is the first index out of
    // range.
    changed[second + 44 + 16] = 2;
    EXPECT_FALSE(HostLoadZone(changed.data(), changed.size()));
    changed = bytes;
    // Types start at 18, after two indices; byte 5 of a type is its name's offset, and the names
    // take only 8 bytes.
    changed[second + 44 + 18 + 5] = 200;
    EXPECT_FALSE(HostLoadZone(changed.data(), changed.size()));
    changed = bytes;
    // The low byte of the second time turns 100 into 0, equal to the first: times must rise
    // strictly, and a repeat is refused too.
    changed[second + 44 + 8 + 7] = 0;
    EXPECT_FALSE(HostLoadZone(changed.data(), changed.size()));
    changed = bytes;
    changed[second + 44 + 18 + 4] = 2; // no such DST flag
    EXPECT_FALSE(HostLoadZone(changed.data(), changed.size()));
}

TEST(OlderZoneFiles, VersionOneAloneKeepsTheLastType)
{
    ZoneGuard guard;
    const std::vector<TestType> types = {{3600, false, "AAA"}, {7200, true, "BBB"}, {-1800, false, "CCC"}};
    // BBB holds from -1000000000, CCC from 1000000000 and AAA from 1100000000. AAA is both the
    // last type and type 0, so it also applies before the first transition.
    const auto bytes = MakeZoneFile(0, {-1000000000, 1000000000, 1100000000}, {1, 2, 0}, types, std::nullopt);
    const std::string path = TemporaryPath("v1");
    WriteFile(path, bytes);
    ASSERT_TRUE(HostLoadZoneFile(path.c_str()));
    CompareRange(":" + path, Utc(1900, 1, 1), Utc(2200, 1, 1), 86400, "version 1");
    for (std::time_t t : {-1000000001LL, -1000000000LL, 999999999LL, 1000000000LL, 1100000000LL, 5000000000LL})
        EXPECT_EQ(CompareWithOracle(":" + path, t), "");
    std::tm local{};
    ASSERT_TRUE(HostLocalTime(Utc(2150, 1, 1), local));
    EXPECT_EQ(local.tm_gmtoff, 3600);
    EXPECT_STREQ(local.tm_zone, "AAA");
    ASSERT_TRUE(HostLocalTime(-2000000000, local)); // before the first: type 0
    EXPECT_EQ(local.tm_gmtoff, 3600);
    unlink(path.c_str());
}

TEST(OlderZoneFiles, NoRuleKeepsTheLastType)
{
    ZoneGuard guard;
    const std::vector<TestType> types = {{0, false, "LMT"}, {19800, false, "IST"}, {23400, true, "+0630"}};
    const std::vector<std::int64_t> times = {-3000000000LL, 0, 3000000000LL, 6000000000LL};
    // The C library takes a newer file only with its rule line, be it empty.
    const std::string path = TemporaryPath("v2");
    WriteFile(path, MakeZoneFile('2', times, {1, 2, 1, 2}, types, std::string()));
    // The file on disk serves the oracle in both rounds; the platform gets its own bytes from
    // memory, once without a rule line and once with an empty one.
    for (const std::optional<std::string>& footer : {std::optional<std::string>{}, std::optional<std::string>{""}}) {
        const auto bytes = MakeZoneFile('2', times, {1, 2, 1, 2}, types, footer);
        ASSERT_TRUE(HostLoadZone(bytes.data(), bytes.size()));
        CompareRange(":" + path, Utc(1800, 1, 1), Utc(2300, 1, 1), 86400 * 7, footer ? "empty rule" : "no rule");
        std::tm local{};
        ASSERT_TRUE(HostLocalTime(-3000000001LL, local)); // before the first transition: type 0
        EXPECT_EQ(local.tm_gmtoff, 0);
        EXPECT_STREQ(local.tm_zone, "LMT");
        // Past the last transition at 6000000000, its type 2 stays, DST flag included.
        ASSERT_TRUE(HostLocalTime(7000000000LL, local));
        EXPECT_EQ(local.tm_gmtoff, 23400);
        EXPECT_EQ(local.tm_isdst, 1);
    }
    unlink(path.c_str());
}

TEST(OlderZoneFiles, LeapSecondsOfAHandMadeFile)
{
    ZoneGuard guard;
    // A second inserted at the end of the first two minutes, one removed at
    // the end of the third.
    const auto bytes = MakeZoneFile('2', {}, {}, {{0, false, "UTC"}}, "UTC0", {{60, 1}, {121, 2}, {181, 1}});
    ASSERT_TRUE(HostLoadZone(bytes.data(), bytes.size()));
    const struct {
        std::time_t Utc;
        int Minute, Second;
    } expected[] = {{59, 0, 59}, {60, 0, 60}, {61, 1, 0}, {120, 1, 59}, {121, 1, 60}, {122, 2, 0},
                    {180, 2, 58}, {181, 3, 0}, {1000, 16, 39}};
    for (const auto& e : expected) {
        std::tm local{};
        ASSERT_TRUE(HostLocalTime(e.Utc, local));
        EXPECT_EQ(local.tm_min, e.Minute) << e.Utc;
        EXPECT_EQ(local.tm_sec, e.Second) << e.Utc;
    }
}

TEST(LocalTime, FarOutYearsAreRefused)
{
    ZoneGuard guard;
    ASSERT_FALSE(HostLoadZoneFile("/nonexistent/zone"));
    std::tm local{};
    // A marker: a refused conversion must leave the caller's struct untouched.
    local.tm_year = 12345;
    EXPECT_FALSE(HostLocalTime(std::numeric_limits<std::time_t>::max(), local));
    EXPECT_FALSE(HostLocalTime(std::numeric_limits<std::time_t>::min(), local));
    EXPECT_EQ(local.tm_year, 12345);
    // The last second whose year still fits.
    const std::time_t last = Utc(1970, 1, 1) + (2147483647LL + 1900 - 1970) * 31556952LL;
    EXPECT_TRUE(HostLocalTime(last - 86400LL * 400, local));
}

} // namespace
