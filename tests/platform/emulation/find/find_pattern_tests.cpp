// SPDX-License-Identifier: MIT
// DOS wildcard matching of names.
#include "platform/emulation/find/find_pattern.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Feeds pairs of a pattern and a name to HostNameMatches, with each length passed beside its text,
// and compares the answer with the expected one. The table holds the matching rules, one row for
// each case, and a loop runs them under a trace that names the failing pair. A second test leaves
// the table and tries lengths around 255 and patterns full of stars.
struct MatchCase {
    const char* Pattern;
    const char* Name;
    bool Matches;
};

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
    // 255 characters is the longest name expected to match; the 256 below fail even against a lone
    // star.
    const std::string name(255, 'a');
    const std::string stars(255, '*');
    EXPECT_TRUE(HostNameMatches(stars.data(), stars.size(), name.data(), name.size()));
    // The name has no 'b', so every way of sharing it among the 254 stars fails; a matcher that
    // tried them all would not end in useful time.
    const std::string starsThenB = std::string(254, '*') + "b";
    EXPECT_FALSE(HostNameMatches(starsThenB.data(), starsThenB.size(), name.data(), name.size()));
    const std::string tooLong(256, 'a');
    EXPECT_FALSE(HostNameMatches("*", 1, tooLong.data(), tooLong.size()));
}

} // namespace
