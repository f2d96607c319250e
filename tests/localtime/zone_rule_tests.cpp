// SPDX-License-Identifier: MIT
// Zones' rules for later years, each alone in a file without transitions,
// against the C library given the same rule as TZ; and the forms it does
// not take the same way.
#include "tests/localtime/local_time_oracle.h"

#include "platform/host_local_time.h"

#include <gtest/gtest.h>

namespace {

using namespace localtime_test;

// A file whose only content is `rule`; its one type is the rule's standard
// time, which the rule overrides everywhere.
void LoadRule(const std::string& rule, std::int32_t standardOffset = 0)
{
    const auto bytes = MakeZoneFile('3', {}, {}, {{standardOffset, false, "LMT"}}, rule);
    ASSERT_TRUE(HostLoadZone(bytes.data(), bytes.size())) << rule;
}

class ZoneRuleTest : public ::testing::TestWithParam<const char*> {
protected:
    ZoneGuard guard_;
};

TEST_P(ZoneRuleTest, AgreesWithTheCLibrary)
{
    LoadRule(GetParam());
    const int changes = CompareRange(GetParam(), Utc(1970, 1, 1), Utc(2040, 1, 1), 6 * 3600, GetParam());
    CompareRange(GetParam(), Utc(2096, 1, 1), Utc(2104, 1, 1), 6 * 3600, GetParam());
    const bool hasDst = std::string(GetParam()).find(',') != std::string::npos;
    EXPECT_EQ(changes, hasDst ? 2 * 70 : 0) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Rules, ZoneRuleTest,
                         ::testing::Values("CET-1CEST,M3.5.0,M10.5.0/3", "EST5EDT,M3.2.0,M11.1.0",
                                           "<+1030>-10:30<+11>-11,M10.1.0,M4.1.0", "NST3:30NDT,M3.2.0/0:01,M11.1.0/0:01",
                                           "<+1245>-12:45<+1345>,M9.5.0/2:45,M4.1.0/3:45",
                                           "<-02>2<-01>,M3.5.0/-1,M10.5.0/0", "IST-2IDT,M3.4.4/26,M10.5.0",
                                           "IST-1GMT0,M10.5.0,M3.5.0/1", "<+00>0<+02>-2,M3.5.0/1,M10.5.0/3",
                                           "AAA3BBB,J60/2,J300/2", "AAA-5BBB,59/3,299", "AAA-5BBB,1/3,364/1",
                                           "AAA+3:15:30BBB+2:15:30,M1.2.1/1:02:03,M12.3.6/22:33:44",
                                           "AAA-14BBB-15,M2.5.3/100,M11.5.4/-100", "<+0330>-3:30", "UTC0",
                                           "<-12>12", "<+14>-14"));

TEST(ZoneRule, DaylightSavingTimeAllYear)
{
    ZoneGuard guard;
    // Daylight saving time that ends each year as it begins the next one.
    LoadRule("EST5EDT,0/0,J365/25");
    for (std::time_t t : {Utc(2021, 1, 1, 4, 59, 59), Utc(2021, 1, 1, 5), Utc(2021, 1, 1, 5, 0, 1),
                          Utc(2021, 7, 1), Utc(2024, 2, 29, 12), Utc(2024, 12, 31, 23, 59, 59)}) {
        std::tm local{};
        ASSERT_TRUE(HostLocalTime(t, local));
        EXPECT_EQ(local.tm_isdst, 1) << t;
        EXPECT_EQ(local.tm_gmtoff, -4 * 3600) << t;
        EXPECT_STREQ(local.tm_zone, "EDT");
    }
}

struct Expected {
    std::time_t Utc;
    bool Dst;
    int Hour;
};

void ExpectTimes(const char* rule, std::initializer_list<Expected> expected)
{
    LoadRule(rule);
    for (const Expected& e : expected) {
        std::tm local{};
        ASSERT_TRUE(HostLocalTime(e.Utc, local));
        EXPECT_EQ(local.tm_isdst, e.Dst ? 1 : 0) << rule << " at " << e.Utc;
        EXPECT_EQ(local.tm_hour, e.Hour) << rule << " at " << e.Utc;
    }
}

// Changes on the last or first day of a year, where the local year is not
// the UTC one: each year's dates hold in its own local time. (The C library
// here takes the dates of the UTC year, so it is no oracle for these.)
TEST(ZoneRule, ChangesAroundNewYear)
{
    ZoneGuard guard;
    // East of Greenwich: daylight saving time from day 0 at 03:00 to day 365
    // at 01:00, which is December 31 in a leap year, January 1 in others.
    ExpectTimes("AAA-5BBB,0/3,365/1", {{Utc(1972, 12, 30, 18, 59, 59), true, 0},
                                      {Utc(1972, 12, 30, 19), false, 0},
                                      {Utc(1972, 12, 31, 21, 59, 59), false, 2},
                                      {Utc(1972, 12, 31, 22), true, 4},
                                      {Utc(1972, 12, 31, 23, 59, 59), true, 5},
                                      {Utc(1973, 12, 31, 18, 59, 59), true, 0},
                                      {Utc(1973, 12, 31, 19), false, 0},
                                      {Utc(1973, 12, 31, 21, 59, 59), false, 2},
                                      {Utc(1973, 12, 31, 22), true, 4}});
    // West of it: the end on the last Saturday of 1977, December 31, at
    // 22:00 local (midnight UTC); the start on the first Monday of 1978,
    // January 2.
    ExpectTimes("AAA3BBB2,M1.1.1/1,M12.5.6/22", {{Utc(1977, 12, 31, 23, 59, 59), true, 21},
                                                {Utc(1978, 1, 1), false, 21},
                                                {Utc(1978, 1, 2, 3, 59, 59), false, 0},
                                                {Utc(1978, 1, 2, 4), true, 2}});
}

TEST(ZoneRule, WithoutDatesFollowsTheUnitedStates)
{
    ZoneGuard guard;
    LoadRule("EST5EDT");
    std::tm local{};
    ASSERT_TRUE(HostLocalTime(Utc(2024, 3, 10, 6, 59, 59), local));
    EXPECT_EQ(local.tm_isdst, 0);
    ASSERT_TRUE(HostLocalTime(Utc(2024, 3, 10, 7), local));
    EXPECT_EQ(local.tm_isdst, 1);
    EXPECT_EQ(local.tm_hour, 3);
    ASSERT_TRUE(HostLocalTime(Utc(2024, 11, 3, 5, 59, 59), local));
    EXPECT_EQ(local.tm_isdst, 1);
    ASSERT_TRUE(HostLocalTime(Utc(2024, 11, 3, 6), local));
    EXPECT_EQ(local.tm_isdst, 0);
    EXPECT_EQ(local.tm_hour, 1);
}

TEST(ZoneRule, LongNamesAreCutShort)
{
    ZoneGuard guard;
    LoadRule("<ABCDEFGHIJKLMNOPQRSTUVWXYZ>-1");
    std::tm local{};
    ASSERT_TRUE(HostLocalTime(0, local));
    EXPECT_STREQ(local.tm_zone, "ABCDEFGHIJKLMNO");
    EXPECT_EQ(local.tm_gmtoff, 3600);
    EXPECT_EQ(local.tm_hour, 1);
}

class BadRuleTest : public ::testing::TestWithParam<const char*> {
protected:
    ZoneGuard guard_;
};

// A rule that cannot be read leaves the last transition's type in force.
TEST_P(BadRuleTest, LeavesTheLastTypeInForce)
{
    const auto bytes = MakeZoneFile('2', {Utc(2000, 1, 1)}, {1}, {{0, false, "LMT"}, {7 * 3600, false, "XYZ"}},
                                    std::string(GetParam()));
    ASSERT_TRUE(HostLoadZone(bytes.data(), bytes.size()));
    for (std::time_t t : {Utc(2000, 1, 1), Utc(2050, 7, 1), Utc(2200, 1, 1)}) {
        std::tm local{};
        ASSERT_TRUE(HostLocalTime(t, local));
        EXPECT_EQ(local.tm_gmtoff, 7 * 3600) << GetParam();
        EXPECT_STREQ(local.tm_zone, "XYZ");
    }
}

INSTANTIATE_TEST_SUITE_P(Rules, BadRuleTest,
                         ::testing::Values("", "CET", "CE-1", "CET-", "CET-1CEST,M3.5.0", "CET-1CEST,M3.5.0,",
                                           "CET-1CEST,M13.5.0,M10.5.0", "CET-1CEST,M3.6.0,M10.5.0",
                                           "CET-1CEST,M3.5.7,M10.5.0", "CET-1CEST,M3.0.0,M10.5.0", "CET-1CEST,J0,J10",
                                           "CET-1CEST,366,10", "CET-1CEST,M3.5.0/168,M10.5.0",
                                           "CET-1CEST,M3.5.0/1:60,M10.5.0", "CET-25", "<AB>-1", "<ABC-1",
                                           "<A_C>-1", "CET-1CEST,M3.5.0,M10.5.0/3 ", "CET-1CEST;M3.5.0,M10.5.0",
                                           "CET-1CEST-2:", "CET-1\tCEST"));

} // namespace
