// SPDX-License-Identifier: MIT
// Which zone each form of TZ gives, through the loaded zone as a search
// reads it: unset, empty, ':', absolute paths, names, complete rules and
// values that are none of these; and what is opened for it.
#include "platform/linux/posix_helpers.h"
#include "tests/platform/linux/host/zone/zone_test_support.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sys/stat.h>
#include <unistd.h>

using namespace zonetest;

namespace {

bool HaveZoneFiles() { return access("/usr/share/zoneinfo/Europe/Berlin", R_OK) == 0; }

// Moments from 1980 to 2107: the middle of each quarter, and the hours
// around the US and European changes of some years.
std::vector<std::int64_t> DosMoments()
{
    std::vector<std::int64_t> moments;
    for (std::int64_t year = 1980; year <= 2107; ++year) {
        for (unsigned month = 1; month <= 12; month += 3) {
            moments.push_back(HostDaysFromCivil(year, month, 15) * HostSecondsPerDay + 43200);
        }
    }
    for (const std::int64_t year : {1990, 2006, 2007, 2024, 2050}) {
        HostZoneRule us{}, eu{};
        HostReadRule("EST5EDT,M3.2.0,M11.1.0", us);
        HostReadRule("CET-1CEST,M3.5.0,M10.5.0/3", eu);
        for (const HostZoneRule& rule : {us, eu}) {
            const HostRuleYear changes = HostRuleChanges(rule, year);
            for (std::int64_t d = -7200; d <= 7200; d += 1800) {
                moments.insert(moments.end(), {changes.Start + d, changes.End + d});
            }
        }
    }
    return moments;
}

// Ours under `tz` against glibc under `oracle` (the same value unless
// told), at every moment; a null `oracle` expects UTC.
void ExpectZone(const char* tz, const char* oracle, const char* label)
{
    SCOPED_TRACE(std::string(label) + ", TZ=" + (tz ? std::string("'") + tz + "'" : std::string("unset")));
    std::vector<std::pair<std::int64_t, Fields>> ours;
    {
        const TzInForce zone(tz);
        for (const std::int64_t moment : DosMoments()) ours.emplace_back(moment, FieldsOf(HostLocalTime(moment)));
    }
    const TzInForce zone(oracle ? oracle : "UTC0");
    int failures = 0;
    for (const auto& [moment, got] : ours) {
        const std::optional<Fields> expected = GlibcFields(moment);
        ASSERT_TRUE(expected);
        if (got != *expected) {
            ADD_FAILURE() << "at " << moment << ": " << got << ", expected " << *expected;
            if (++failures == 5) return;
        }
    }
}

} // namespace

TEST(ZoneSource, EachFormOfTzGivesItsZone)
{
    // Unset: /etc/localtime, as glibc reads it (or UTC where it is missing,
    // as glibc does too).
    ExpectZone(nullptr, nullptr, "unset");
    {
        const TzInForce unset(nullptr);
        const std::optional<Fields> glibc = GlibcFields(1719835200);
        ASSERT_TRUE(glibc);
        EXPECT_EQ(FieldsOf(HostLocalTime(1719835200)), *glibc);
    }
    // Empty, and ':' alone: UTC (glibc reads /etc/localtime for an empty
    // TZ; the reference tz code and musl take UTC).
    ExpectZone("", nullptr, "empty");
    ExpectZone(":", nullptr, "a colon alone");
    // Complete rules of every form: the rule, no file.
    for (const char* rule : {"UTC0", "EST5", "JST-9", "<+0330>-3:30", "<-03>3", "CET-1CEST,M3.5.0,M10.5.0/3",
                             "EST5EDT,M3.2.0,M11.1.0", "AEST-10AEDT,M10.1.0,M4.1.0/3", "ABC-1DEF,J60/2,J300/3",
                             "ABC-1DEF,59/2,299/3", "IST-2IDT,M3.4.4/26,M10.5.0", "<-03>3<-02>,M3.5.0/-2,M10.5.0/-1",
                             "EST5EDT,0/0,J365/25"}) {
        ExpectZone(rule, rule, "a complete rule");
    }
    // Values that are no rule and name no file: UTC.
    for (const char* bad : {"garbage!!", "AB5", "ABC", "Nowhere/Zone", ":Nowhere", "EST5EDT,M3.2.0", "EST5EDT,J0,J365",
                            "ABC25", "EST5EDT,M3.6.0,M11.1.0", "EST5EDT,M3.2.0/168,M11.1.0", "EST5EDT,M3.2.0,M11.1.0x",
                            "<AB>5", "ABC5:60"}) {
        ExpectZone(bad, nullptr, "no zone");
    }
    // A summer time named without its dates, and no file of that name: the
    // US rule (glibc takes posixrules' dates, the same from 2007 on).
    ExpectZone("XYZ5ABC", "XYZ5ABC,M3.2.0,M11.1.0", "summer time without dates");
    // ':' with a name that is no file but a rule: the rule, as glibc.
    ExpectZone(":EST5", "EST5", "a colon and a rule");
    ExpectZone(":UTC0", nullptr, "a colon and UTC");
}

TEST(ZoneSource, NamesAndPathsGiveTheirFiles)
{
    if (!HaveZoneFiles()) GTEST_SKIP() << "/usr/share/zoneinfo is missing (Debian's tzdata installs it)";
    for (const char* tz : {"Europe/Berlin", ":Europe/Berlin", "/usr/share/zoneinfo/Europe/Berlin",
                           ":/usr/share/zoneinfo/Europe/Berlin", "America/New_York", "UTC", "EST5EDT", ":EST5EDT",
                           "Asia/Kolkata", "Australia/Lord_Howe", "Europe/Dublin", "America/Santiago",
                           "right/Europe/Berlin", "../zoneinfo/Asia/Tokyo", "/etc/localtime", "Etc/GMT-14"}) {
        ExpectZone(tz, tz, "a file");
    }
    // The name of a file that is no zone: the value as a rule where it is
    // one, else UTC.
    ExpectZone("/usr/share/zoneinfo/zone.tab", nullptr, "a file that is no zone");
    ExpectZone("/usr/share/zoneinfo/Europe", nullptr, "a directory");
    ExpectZone("/dev/null", nullptr, "an empty device");
    ExpectZone("/dev/zero", nullptr, "a device of zeros");
}

// A FIFO named by TZ holds no conversion up: it is opened without waiting
// for a writer and read without waiting for bytes, and is no zone. (glibc's
// tzset would wait on it: TZ names the FIFO for our reader alone.)
TEST(ZoneSource, AFifoHoldsNothingUp)
{
    testsupport::ScratchDirectory dir;
    const std::string fifo = dir / "zone.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const TzInForce before("UTC0");
    setenv("TZ", fifo.c_str(), 1);
    HostForgetZone();
    const auto began = std::chrono::steady_clock::now();
    const std::int64_t local = HostLocalTime(1719835200).Seconds;
    const auto took = std::chrono::steady_clock::now() - began;
    setenv("TZ", "UTC0", 1);
    HostForgetZone();
    EXPECT_EQ(local, 1719835200);
    EXPECT_LT(took, std::chrono::seconds(5));
}

// The choice itself: what each value names, before anything is opened.
TEST(ZoneSource, TheChoiceOfEachForm)
{
    struct Case {
        const char* Tz;
        HostZoneSourceKind Kind;
        const char* Directory;
        const char* Name;
        bool Fallback;
    };
    const Case cases[] = {
        {nullptr, HostZoneSourceKind::File, "", "/etc/localtime", false},
        {"", HostZoneSourceKind::Utc, "", "", false},
        {":", HostZoneSourceKind::Utc, "", "", false},
        {":Europe/Berlin", HostZoneSourceKind::File, "/usr/share/zoneinfo/", "Europe/Berlin", false},
        {":/etc/zone", HostZoneSourceKind::File, "", "/etc/zone", false},
        {":UTC0", HostZoneSourceKind::File, "/usr/share/zoneinfo/", "UTC0", true},
        {"UTC0", HostZoneSourceKind::Rule, "", "", false},
        {"CET-1CEST,M3.5.0,M10.5.0/3", HostZoneSourceKind::Rule, "", "", false},
        {"EST5EDT", HostZoneSourceKind::File, "/usr/share/zoneinfo/", "EST5EDT", true},
        {"UTC", HostZoneSourceKind::File, "/usr/share/zoneinfo/", "UTC", false},
        {"/tmp/zone", HostZoneSourceKind::File, "", "/tmp/zone", false},
        {"EST5EDT,M3.2.0", HostZoneSourceKind::File, "/usr/share/zoneinfo/", "EST5EDT,M3.2.0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Tz ? c.Tz : "unset");
        const HostZoneSource source = HostChooseZoneSource(c.Tz);
        EXPECT_EQ(source.Kind, c.Kind);
        if (c.Kind != HostZoneSourceKind::File) continue;
        EXPECT_EQ(source.Directory, c.Directory);
        EXPECT_EQ(source.Name, c.Name);
        EXPECT_EQ(source.HasFallback, c.Fallback);
    }
}

// TZ is the entry named exactly so, among others that begin as it does.
TEST(ZoneSource, TzIsTheEntryOfThatNameAlone)
{
    const TzInForce unset(nullptr);
    setenv("T", "no", 1);
    setenv("TZX", "no", 1);
    setenv("TZ_ZONE", "no", 1);
    EXPECT_EQ(HostEnvironmentValue("TZ"), nullptr);
    TzInForce::Set("CET-1CEST,M3.5.0,M10.5.0/3");
    EXPECT_STREQ(HostEnvironmentValue("TZ"), "CET-1CEST,M3.5.0,M10.5.0/3");
    TzInForce::Set("");
    EXPECT_STREQ(HostEnvironmentValue("TZ"), "");
    for (const char* name : {"T", "TZX", "TZ_ZONE"}) unsetenv(name);
}
