// SPDX-License-Identifier: MIT
// The counter's normal runs: creating the file, the stored count, the range
// rule and the accepted number forms.
#include "tests/counter/counter_fixture.h"

using namespace testsupport;

TEST_P(CounterRun, FirstRunCreatesTheFileAndCountsOne)
{
    const RunResult r = Run();
    EXPECT_EQ(r.ExitStatus, 0);
    EXPECT_EQ(r.Stdout, "") << "the line goes to the screen, never to standard output";
    EXPECT_EQ(Counter(), "1\r\n");
    for (int i = 2; i <= 5; ++i) {
        EXPECT_EQ(Run().ExitStatus, 0);
        EXPECT_EQ(Counter(), std::to_string(i) + "\r\n");
    }
}

TEST_P(CounterRun, StoredValuesAreReadRangeCheckedAndRewrittenInDecimal)
{
    const std::pair<std::string, std::string> cases[] = {
        {"0\r\n", "1\r\n"},
        {"41\r\n", "42\r\n"},
        {"7", "8\r\n"},                             // no final line end
        {"42 and more words\r\n99\r\n", "43\r\n"},  // the rest is dropped
        {"\r\n\r\n   \t 9\r\n", "10\r\n"},          // empty lines and blanks before the number
        {"$1F\r\n", "32\r\n"},                      // hexadecimal
        {"%101\n", "6\r\n"},                        // binary, LF line end
        {"+12\r", "13\r\n"},                        // sign, lone CR
        {"2000000000\r\n", "2000000001\r\n"},       // the upper bound
        {"2000000001\r\n", "1\r\n"},                // above it: reset, then counted
        {"2147483647\r\n", "1\r\n"},
        {"-1\r\n", "1\r\n"},                        // negative: reset
        {"-2147483648\r\n", "1\r\n"},
        {"$80000000\r\n", "1\r\n"},                 // reads as negative
        {"$FFFFFFFF\r\n", "1\r\n"},
    };
    for (const auto& [stored, next] : cases) {
        SetCounter(stored);
        const RunResult r = Run();
        EXPECT_EQ(r.ExitStatus, 0) << stored << r.Stdout;
        EXPECT_EQ(Counter(), next) << stored;
        EXPECT_EQ(r.Stdout, "");
    }
}

TEST_P(CounterRun, RunsWithTheStandardHandlesClosed)
{
    SetCounter("41\r\n");
    const RunResult r = Run("exec 0<&- 1>&- 2>&-;");
    EXPECT_EQ(r.ExitStatus, 0);
    EXPECT_EQ(Counter(), "42\r\n");
    // A stop still ends with its number although the report has nowhere to go.
    SetCounter("");
    EXPECT_EQ(Run("exec 0<&- 1>&- 2>&-;").ExitStatus, 106);
}

TEST_P(CounterRun, NoFreeHandleUnderTheSoftLimitIsRaisedAndTheOpenRetried)
{
    if (ProgramsAreDynamic) GTEST_SKIP() << "the dynamic loader needs a free handle before the program starts";
    SetCounter("41\r\n");
    // Handles 0 to 2 are open; a soft limit of 3 leaves none for the file.
    const RunResult r = Run("ulimit -S -n 3;");
    EXPECT_EQ(r.ExitStatus, 0) << r.Stdout;
    EXPECT_EQ(Counter(), "42\r\n");
}

TEST_P(CounterRun, AnArchivedOrReadOnlyAttributeDoesNotHideTheFile)
{
    SetCounter("5\r\n");
    SetDosAttributes("0x20");
    EXPECT_EQ(Run().ExitStatus, 0);
    EXPECT_EQ(Counter(), "6\r\n");
}

INSTANTIATE_TEST_SUITE_P(Builds, CounterRun, ::testing::ValuesIn(CounterBuilds));
