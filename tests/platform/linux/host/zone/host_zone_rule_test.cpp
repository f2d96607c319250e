// SPDX-License-Identifier: MIT
// The POSIX rule: what the reader takes and refuses, and the offsets of
// complete rules of every date form against glibc's localtime_r under the
// same TZ, around each change of every year from 1970 to 2107 and around
// each new year; and the calendar arithmetic against gmtime_r.
#include "tests/platform/linux/host/zone/zone_test_support.h"

#include <gtest/gtest.h>

using namespace zonetest;

// The offsets are stored as seconds east of UTC, the reverse of the sign in the text, where a
// plain or plus number lies west: EST5 becomes -18000 and JST-9 becomes 32400.
TEST(ZoneRuleReader, TakesRulesByTheLetter)
{
    // Std and Dst are what is added to UTC: ABC+5:30:15 gives -(18000 + 1800 + 15) = -19815. A
    // rule without summer time has the same value in both.
    struct Case {
        const char* Text;
        HostRuleReading Reading;
        std::int32_t Std, Dst;
    };
    // Several rows sit right at a limit: zone hours go up to 24 (24:59:59 is 89999 seconds, 25 is
    // refused) and hours of a change up to 167 either way (168 is refused). Summer time with no
    // offset of its own is an hour ahead of standard time, so CET-1CEST gives 3600 and 7200, while
    // DEF3 states its own -10800.
    const Case cases[] = {
        {"UTC0", HostRuleReading::Complete, 0, 0},
        {"EST5", HostRuleReading::Complete, -18000, -18000},
        {"JST-9", HostRuleReading::Complete, 32400, 32400},
        {"<+0330>-3:30", HostRuleReading::Complete, 12600, 12600},
        {"<-03>3", HostRuleReading::Complete, -10800, -10800},
        {"ABC+5:30:15", HostRuleReading::Complete, -19815, -19815},
        {"ABC-24:59:59", HostRuleReading::Complete, 89999, 89999},
        {"CET-1CEST,M3.5.0,M10.5.0/3", HostRuleReading::Complete, 3600, 7200},
        {"ABC5DEF3,J60/2,300/-1:30", HostRuleReading::Complete, -18000, -10800},
        {"IST-2IDT,M3.4.4/26,M10.5.0", HostRuleReading::Complete, 7200, 10800},
        {"EST5EDT,M3.2.0/-167,M11.1.0/167", HostRuleReading::Complete, -18000, -14400},
        {"EST5EDT", HostRuleReading::NoDates, -18000, -14400},
        {"<+05>-5<+06>", HostRuleReading::NoDates, 18000, 21600},
        {"", HostRuleReading::Invalid, 0, 0},
        {"UTC", HostRuleReading::Invalid, 0, 0},
        {"AB5", HostRuleReading::Invalid, 0, 0},
        {"<AB>5", HostRuleReading::Invalid, 0, 0},
        {"ABC25", HostRuleReading::Invalid, 0, 0},
        {"ABC5:60", HostRuleReading::Invalid, 0, 0},
        {"ABC 5", HostRuleReading::Invalid, 0, 0},
        {"Europe/Berlin", HostRuleReading::Invalid, 0, 0},
        {"EST5EDT,M3.2.0", HostRuleReading::Invalid, 0, 0},
        {"EST5EDT,M3.2.0,", HostRuleReading::Invalid, 0, 0},
        {"EST5EDT,M3.2.0,M11.1.0/", HostRuleReading::Invalid, 0, 0},
        {"EST5EDT,M13.1.0,M11.1.0", HostRuleReading::Invalid, 0, 0},
        {"EST5EDT,M3.6.0,M11.1.0", HostRuleReading::Invalid, 0, 0},
        {"EST5EDT,M3.2.7,M11.1.0", HostRuleReading::Invalid, 0, 0},
        {"EST5EDT,J0,J365", HostRuleReading::Invalid, 0, 0},
        {"EST5EDT,366,365", HostRuleReading::Invalid, 0, 0},
        {"EST5EDT,M3.2.0/168,M11.1.0", HostRuleReading::Invalid, 0, 0},
        {"EST5EDT,M3.2.0,M11.1.0x", HostRuleReading::Invalid, 0, 0},
        {"EST5ED4,M3.2.0,M11.1.0", HostRuleReading::Invalid, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        HostZoneRule rule{};
        EXPECT_EQ(HostReadRule(c.Text, rule), c.Reading);
        // A refused text promises nothing about the rule's contents, so the zeros in those rows
        // are not compared.
        if (c.Reading == HostRuleReading::Invalid) continue;
        EXPECT_EQ(rule.StdOffset, c.Std);
        EXPECT_EQ(rule.DstOffset, c.Dst);
    }
    HostZoneRule rule{};
    ASSERT_EQ(HostReadRule("ABC5DEF3,J60/2,300/-1:30", rule), HostRuleReading::Complete);
    // A J day never counts 29 February, so J60 is 1 March in every year (31 + 28 + 1); the bare
    // 300 counts from 0 and does include the leap day.
    EXPECT_EQ(rule.Start.Form, HostRuleDateForm::NoLeapDay);
    EXPECT_EQ(rule.Start.Day, 60);
    EXPECT_EQ(rule.Start.Time, 7200);
    EXPECT_EQ(rule.End.Form, HostRuleDateForm::ZeroBased);
    EXPECT_EQ(rule.End.Day, 300);
    // The minus sign covers the minutes too: -(3600 + 1800) = -5400, which is 22:30 on the day
    // before.
    EXPECT_EQ(rule.End.Time, -5400);
    // Summer time named without dates: the US rule.
    ASSERT_EQ(HostReadRule("XYZ5ABC", rule), HostRuleReading::NoDates);
    EXPECT_EQ(rule.Start.Form, HostRuleDateForm::MonthWeekDay);
    EXPECT_EQ(rule.Start.Month, 3);
    EXPECT_EQ(rule.Start.Week, 2);
    EXPECT_EQ(rule.End.Month, 11);
    EXPECT_EQ(rule.End.Week, 1);
}

// Complete rules of every form: standard time alone, each date form, times
// of day past 24 hours and before 0 (TZif version 3), the southern
// hemisphere, summer time all year.
const char* const CompleteRules[] = {
    "UTC0",
    "EST5",
    "JST-9",
    "<+0330>-3:30",
    "<-03>3",
    "<+0545>-5:45",
    "ABC-24:59:59",
    "ABC+24",
    "CET-1CEST,M3.5.0,M10.5.0/3",
    "EST5EDT,M3.2.0,M11.1.0",
    "AEST-10AEDT,M10.1.0,M4.1.0/3",
    "NZST-12NZDT,M9.5.0,M4.1.0/3",
    "<-04>4<-03>,M9.1.6/24,M4.1.6/24",
    "ABC-1DEF,J60/2,J300/3",
    "ABC3DEF,J1/0,J365/23",
    "ABC-1DEF,59/2,299/3",
    "ABC3DEF,0/0,365/23",
    "IST-2IDT,M3.4.4/26,M10.5.0",
    "<-03>3<-02>,M3.5.0/-2,M10.5.0/-1",
    "EET-2EEST,M3.4.4/50,M10.4.4/50",
    "EST5EDT,0/0,J365/25",
    "XXX3YYY,M1.1.0/-167,M12.5.6/167",
    "ABC5DEF3,M3.2.0,M11.1.0",
    "ABC-5DEF-4:30,J10/5,J200/1:30:15",
    "ABC-11DEF,M12.5.0,M1.1.0",
};

// The rule parsed here only picks the moments to probe; the answers compared come from
// HostLocalTime and glibc, both working from the TZ set for that text.
TEST(ZoneRuleOffsets, CompleteRulesGiveTheFieldsGlibcGives)
{
    for (const char* text : CompleteRules) {
        SCOPED_TRACE(text);
        HostZoneRule rule{};
        ASSERT_EQ(HostReadRule(text, rule), HostRuleReading::Complete);
        const TzInForce zone(text);
        int failures = 0;
        // The failure limit is looked at between years, so one bad year still reports all its
        // mismatches before the rule is given up.
        for (std::int64_t year = 1970; year <= 2107 && failures < 5; ++year) {
            const HostRuleYear changes = HostRuleChanges(rule, year);
            const std::int64_t newYear = HostDaysFromCivil(year, 1, 1) * HostSecondsPerDay;
            std::vector<std::int64_t> moments;
            for (const std::int64_t t : {changes.Start, changes.End}) {
                // The steps land on -3601, -1801, -1, 1799 and 3599 and miss the change itself,
                // which the next line adds.
                for (std::int64_t d = -3601; d <= 3601; d += 1800) moments.push_back(t + d);
                moments.insert(moments.end(), {t - 1, t, t + 1});
            }
            // Thirty hours either way reach past the local new year of the largest offset here,
            // nearly 25 hours. Changes with times such as /-167 can also fall in the neighbouring
            // year.
            for (std::int64_t hours = -30; hours <= 30; hours += 3) moments.push_back(newYear + hours * 3600);
            moments.push_back(newYear + 180 * HostSecondsPerDay);
            for (const std::int64_t moment : moments) {
                // glibc computes a rule's changes of years before 1970 as
                // no calendar does; no DOS date reaches back there.
                if (moment < 0) continue;
                const std::optional<Fields> expected = GlibcFields(moment);
                ASSERT_TRUE(expected);
                const Fields got = FieldsOf(HostLocalTime(moment));
                if (got != *expected) {
                    ADD_FAILURE() << "at " << moment << ": " << got << ", glibc " << *expected;
                    ++failures;
                }
            }
        }
    }
}

// The days reach about 2190 years to each side of 1970, so negative day numbers and years before 0
// are covered. The step of 37 leaves 2 over a whole number of weeks, so seven steps in a row meet
// every weekday.
TEST(ZoneCivil, DaysAndDatesAgreeWithGmtime)
{
    for (std::int64_t days = -800000; days <= 800000; days += 37) {
        const std::time_t t = days * HostSecondsPerDay;
        std::tm tm{};
        ASSERT_NE(gmtime_r(&t, &tm), nullptr);
        const HostCivilDate date = HostCivilFromDays(days);
        // The tm fields count years from 1900 and months from 0, the civil date holds the full
        // year and months from 1; hence the two corrections.
        ASSERT_EQ(date.Year, tm.tm_year + 1900) << days;
        ASSERT_EQ(date.Month, static_cast<unsigned>(tm.tm_mon + 1)) << days;
        ASSERT_EQ(date.Day, static_cast<unsigned>(tm.tm_mday)) << days;
        // Weekdays count from Sunday as 0: day 0 is a Thursday, 4, and day -1 must give 3, not a
        // negative remainder.
        ASSERT_EQ(HostWeekday(days), static_cast<unsigned>(tm.tm_wday)) << days;
        // The way back must return the same day number, which ties the two conversions to each
        // other as well as to gmtime_r.
        ASSERT_EQ(HostDaysFromCivil(date.Year, date.Month, date.Day), days);
    }
}
