// SPDX-License-Identifier: MIT
// DOS time words in the zone in force: the clamping at both ends happens on
// local time.
#include "tests/localtime/local_time_oracle.h"

#include "platform/host_find.h"
#include "platform/host_local_time.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using namespace localtime_test;

constexpr std::uint16_t Earliest = (1 << 5) | 1;
constexpr std::uint16_t LatestDate = (127 << 9) | (12 << 5) | 31;
constexpr std::uint16_t LatestTime = (23 << 11) | (59 << 5) | 29;

TEST(PackDosTime, InTheZoneInForce)
{
    ZoneGuard guard;
    const char* path = "/usr/share/zoneinfo/Europe/Berlin";
    if (access(path, R_OK) != 0) GTEST_SKIP() << "no Europe/Berlin";
    ASSERT_TRUE(HostLoadZoneFile(path));
    std::uint16_t date = 0, time = 0;
    // 1979-12-31 23:30 UTC is already 1980 in Berlin.
    HostPackDosTime(Utc(1979, 12, 31, 23, 30), date, time);
    EXPECT_EQ(date, Earliest);
    EXPECT_EQ(time, 30 << 5);
    HostPackDosTime(Utc(1979, 12, 31, 22, 59, 59), date, time);
    EXPECT_EQ(date, Earliest);
    EXPECT_EQ(time, 0);
    // Summer time: 2024-07-01 10:00:08 UTC is 12:00:08.
    HostPackDosTime(Utc(2024, 7, 1, 10, 0, 8), date, time);
    EXPECT_EQ(date, ((2024 - 1980) << 9) | (7 << 5) | 1);
    EXPECT_EQ(time, (12 << 11) | 4);
    // The last local second and the first one beyond.
    HostPackDosTime(Utc(2107, 12, 31, 22, 59, 58), date, time);
    EXPECT_EQ(date, LatestDate);
    EXPECT_EQ(time, LatestTime);
    HostPackDosTime(Utc(2107, 12, 31, 23, 30), date, time);
    EXPECT_EQ(date, LatestDate);
    EXPECT_EQ(time, LatestTime);
}

TEST(PackDosTime, BeyondAnyYear)
{
    ZoneGuard guard;
    std::uint16_t date = 0, time = 0;
    HostPackDosTime(std::numeric_limits<std::time_t>::max(), date, time);
    EXPECT_EQ(date, LatestDate);
    EXPECT_EQ(time, LatestTime);
    HostPackDosTime(std::numeric_limits<std::time_t>::min(), date, time);
    EXPECT_EQ(date, Earliest);
    EXPECT_EQ(time, 0);
}

} // namespace
