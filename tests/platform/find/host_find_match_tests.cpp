// SPDX-License-Identifier: MIT
// DOS wildcard matching of names.
#include "platform/linux/host/find/host_find.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>

namespace {

// Checks the host's DOS wildcard matcher against a table of patterns and names, then at the
// longest accepted length, and checks the packing of times into DOS words beyond both ends of
// their range. The rows of the table all go through one loop, so a new matching rule needs only a
// new row.
struct MatchCase {
    const char* Pattern;
    const char* Name;
    bool Matches;
};

// Matching respects case, and a closing dot and star may stand for nothing: "*.*" takes "README"
// and "readme.*" takes "readme".
const MatchCase MatchCases[] = {
    {"countl.cfg", "countl.cfg", true},
    {"countl.cfg", "countl.cfgx", false},
    {"countl.cfg", "Countl.cfg", false},
    {"*", "countl.cfg", true},
    {"*", "README", true},
    {"*.*", "README", true},
    {"*.*", "countl.cfg", true},
    {"readme.*", "readme", true},
    {"readme.*", "readme.txt", true},
    {"readme.*", "readmex", false},
    {"*.cfg", "countl.cfg", true},
    {"*.cfg", "a.b.cfg", true},
    {"*.cfg", "countl.cfg.bak", false},
    {"c?untl.cfg", "countl.cfg", true},
    {"c?untl.cfg", "cuntl.cfg", false},
    {"countl??.cfg", "countl.cfg", true}, // '?' before a dot may stand for nothing
    {"count??.cfg", "countl.cfg", true},
    {"a?", "a", true},
    {"a?", "ab", true},
    {"a?", "abc", false},
    {"a??c", "abc", false}, // but not in the middle of a name
    {"*l*g", "countl.cfg", true},
    {"**.c*", "countl.cfg", true},
    {"*x*", "countl.cfg", false},
    {"", "", true},
    {"", "a", false},
    {"?", "", true},
    {"*.txt", "notes.TXT", false},
};

TEST(HostNameMatches, DosWildcards)
{
    for (const MatchCase& c : MatchCases) {
        SCOPED_TRACE(std::string(c.Pattern) + " / " + c.Name);
        EXPECT_EQ(HostNameMatches(c.Pattern, std::strlen(c.Pattern), c.Name, std::strlen(c.Name)), c.Matches);
    }
}

TEST(HostNameMatches, LongNamesAndManyStars)
{
    const std::string name(255, 'a');
    const std::string stars(255, '*');
    EXPECT_TRUE(HostNameMatches(stars.data(), stars.size(), name.data(), name.size()));
    // Each star could take any share of the 255 letters, yet no split yields a b; a matcher that
    // tried them all would not finish in reasonable time.
    const std::string starsThenB = std::string(254, '*') + "b";
    EXPECT_FALSE(HostNameMatches(starsThenB.data(), starsThenB.size(), name.data(), name.size()));
    // A name of 255 characters is still accepted, but at 256 even a lone star fails.
    const std::string tooLong(256, 'a');
    EXPECT_FALSE(HostNameMatches("*", 1, tooLong.data(), tooLong.size()));
}

TEST(HostPackDosTime, ClampsToTheRangeOfTheWords)
{
    std::uint16_t date = 0, time = 0;
    std::tm late{};
    late.tm_year = 2200 - 1900;
    late.tm_mon = 0;
    late.tm_mday = 1;
    late.tm_hour = 12;
    late.tm_isdst = -1;
    HostPackDosTime(std::mktime(&late), date, time);
    // Year 2200 lies past 1980 + 127 = 2107, so both words stop at 2107-12-31 23:59:58, with
    // seconds counted in twos.
    EXPECT_EQ(date, (127u << 9) | (12u << 5) | 31u);
    EXPECT_EQ(time, (23u << 11) | (59u << 5) | 29u);
    HostPackDosTime(0, date, time); // 1970
    EXPECT_EQ(date, 0x0021);
    EXPECT_EQ(time, 0);
}

} // namespace
