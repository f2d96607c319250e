// SPDX-License-Identifier: MIT
// The machine's zone files: every change of offset from 1850 to 2150 (the
// later ones from each file's rule), the seconds beside each, and instants
// far out, against the C library reading the same file.
#include "tests/localtime/local_time_oracle.h"

#include "platform/host_local_time.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using namespace localtime_test;

const std::string ZoneDirectory = "/usr/share/zoneinfo/";

class ZoneFileTest : public ::testing::TestWithParam<const char*> {
protected:
    ZoneGuard guard_;
};

TEST_P(ZoneFileTest, AgreesWithTheCLibrary)
{
    const std::string path = ZoneDirectory + GetParam();
    if (access(path.c_str(), R_OK) != 0) GTEST_SKIP() << path << " is not on this machine";
    ASSERT_TRUE(HostLoadZoneFile(path.c_str()));
    const std::string tz = ":" + path;

    const int changes = CompareRange(tz, Utc(1850, 1, 1), Utc(2150, 1, 1), 6 * 3600, GetParam());
    RecordProperty("changes", changes);
    if (std::string(GetParam()).find("UTC") == std::string::npos) {
        EXPECT_GT(changes, 0);
    }
    // Rule years far out, and leap years of the rule among them.
    CompareRange(tz, Utc(2396, 1, 1), Utc(2404, 12, 31), 6 * 3600, GetParam());

    const std::time_t instants[] = {
        -62135596800,          // 0001-01-01
        -100000000000,         // year -1199
        -2147483648LL - 1,     // just before 32-bit times
        -2147483648LL,         0, 1, 951782400, /* 2000-02-29 */
        2147483647,            // the last 32-bit second
        2147483648LL,          Utc(2100, 2, 28, 23, 59, 59), Utc(2100, 3, 1), Utc(2100, 7, 1, 12),
        Utc(2100, 12, 31, 23, 59, 59), Utc(3000, 6, 15, 3), Utc(9999, 12, 31, 23, 59, 59),
        100000000000000LL,     // year 3170843
        -100000000000000LL,
    };
    for (std::time_t t : instants) EXPECT_EQ(CompareWithOracle(tz, t), "") << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Zones, ZoneFileTest,
                         ::testing::Values("Etc/UTC", "Europe/Berlin", "America/New_York", "Australia/Lord_Howe",
                                           "Asia/Kolkata", "America/St_Johns", "Pacific/Chatham",
                                           "Africa/Casablanca", "Antarctica/Troll", "America/Nuuk",
                                           "Asia/Jerusalem", "Europe/Dublin", "Pacific/Kiritimati",
                                           "America/Sao_Paulo", "Asia/Tehran", "Europe/Moscow", "right/UTC",
                                           "right/Europe/Berlin"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                             std::string name = param.param;
                             for (char& c : name)
                                 if (c == '/') c = '_';
                             return name;
                         });

TEST(LeapSeconds, AnInsertedSecondShowsAs60)
{
    ZoneGuard guard;
    const std::string path = ZoneDirectory + "right/UTC";
    if (access(path.c_str(), R_OK) != 0) GTEST_SKIP() << path << " is not on this machine";
    ASSERT_TRUE(HostLoadZoneFile(path.c_str()));
    // 1972-06-30 23:59:60, the first leap second, and 2016-12-31 23:59:60,
    // the 27th: on this time scale 26 seconds later than the plain count.
    std::tm local{};
    ASSERT_TRUE(HostLocalTime(Utc(1972, 7, 1), local));
    EXPECT_EQ(local.tm_mday, 30);
    EXPECT_EQ(local.tm_hour, 23);
    EXPECT_EQ(local.tm_sec, 60);
    ASSERT_TRUE(HostLocalTime(Utc(2017, 1, 1) + 26, local));
    EXPECT_EQ(local.tm_year, 116);
    EXPECT_EQ(local.tm_sec, 60);
    ASSERT_TRUE(HostLocalTime(Utc(2017, 1, 1) + 27, local));
    EXPECT_EQ(local.tm_year, 117);
    EXPECT_EQ(local.tm_sec, 0);
}

TEST(SystemZone, ComesFromEtcLocaltimeAndNeverFromTz)
{
    ZoneGuard guard;
    if (access("/etc/localtime", R_OK) != 0) GTEST_SKIP() << "no /etc/localtime";
    // Another zone in TZ than the system's: the platform must not see it.
    setenv("TZ", "<+0545>-5:45", 1);
    HostResetZone();
    for (std::time_t t : {std::time_t{0}, Utc(2024, 1, 15, 12), Utc(2024, 7, 15, 12), Utc(2100, 7, 1)})
        EXPECT_EQ(CompareWithOracle(":/etc/localtime", t), "");
}

} // namespace
