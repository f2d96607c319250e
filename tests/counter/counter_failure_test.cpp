// SPDX-License-Identifier: MIT
// Every way a counter run can fail, each under its real condition, with the
// report's number, the check it names and the frames it lists.
#include "tests/counter/counter_fixture.h"
#include "tests/support/background_process.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;

namespace {

// Puts a counter run into one failing situation per test, for each build in CounterBuilds, and
// usually hands the result to ExpectStop. The tests first prepare countl.cfg, its directory or the
// shell prefix, then run, and where something could be lost they read the file back. The lists
// below name the call path by which the failing check was reached.
class CounterFailure : public CounterRun {};

// Innermost caller first, in the order of the report's dump. ExpectStop wants one frame more than
// the list holds, so three here, the last one in main.
const std::vector<std::string> FromEnsure = {"the file is missing", "ensure"};
const std::vector<std::string> FromRangeRule = {"out of range"};
const std::vector<std::string> FromMain = {};

} // namespace

TEST_P(CounterFailure, MissingFileInADirectoryTheUserCannotWrite)
{
    // Root may write whatever the mode says, so the run has to be unprivileged.
    ASSERT_EQ(chmod(Work.c_str(), 0555), 0);
    const RunResult r = RunUnprivileged();
    ExpectStop(r, 5, "check 1", FromEnsure);
    EXPECT_FALSE(FileExists(CounterPath()));
}

// The directory the run stands in was removed before it started: the file
// is not found and cannot be created, as where a plain create would say so.
TEST_P(CounterFailure, ARemovedCurrentDirectoryStopsWithFileNotFound)
{
    // The && starts the program only if rmdir succeeded.
    const RunResult r = Run("rmdir \"$PWD\" &&");
    ExpectStop(r, 2, "check 1", FromEnsure);
    EXPECT_FALSE(FileExists(Work));
}

TEST_P(CounterFailure, ADirectoryNamedLikeTheFileIsNotFoundAndCannotBeReplaced)
{
    ASSERT_EQ(mkdir(CounterPath().c_str(), 0777), 0);
    ExpectStop(Run(), 5, "check 1", FromEnsure);
}

TEST_P(CounterFailure, HiddenAndSystemFilesAreNotFoundAndNotOverwritten)
{
    // Each value has bit 0x2 or 0x4 set; 0x20 alone leaves the file visible to a run.
    for (const char* attributes : {"0x22", "0x24", "0x2"}) {
        SetCounter("41\r\n");
        SetDosAttributes(attributes);
        ExpectStop(Run(), 5, "check 1", FromEnsure);
        EXPECT_EQ(Counter(), "41\r\n") << attributes;
        // The attribute belongs to the file, so removing it gives the next value a fresh start.
        ASSERT_EQ(unlink(CounterPath().c_str()), 0);
    }
}

TEST_P(CounterFailure, ContentsThatHoldNoIntegerStopAtTheReadAndAreKept)
{
    // 2147483648 and -2147483649 lie just outside 32 signed bits and fail at the read, while
    // -2147483648 can be read and is reset.
    for (const std::string stored : {"", "   \r\n\r\n \t", "abc\r\n", "12abc\r\n", "0x1F\r\n", "2147483648\r\n",
                                     "99999999999\r\n", "$100000000\r\n", "-2147483649\r\n", "7\x1A"}) {
        SetCounter(stored);
        ExpectStop(Run(), 106, "check 5", FromMain);
        EXPECT_EQ(Counter(), stored);
    }
}

TEST_P(CounterFailure, AReadOnlyFileIsCountedThenRefusedForEveryUser)
{
    SetCounter("41\r\n");
    ASSERT_EQ(chmod(CounterPath().c_str(), 0444), 0);
    // Mode 0444 does not bind root in the kernel, so for root the 5 cannot come from the
    // permission bits alone.
    ExpectStop(Run(), 5, "check 8", FromMain); // the superuser
    EXPECT_EQ(Counter(), "41\r\n");
    ExpectStop(RunUnprivileged(), 5, "check 8", FromMain);
    EXPECT_EQ(Counter(), "41\r\n");
}

TEST_P(CounterFailure, AReadOnlyFileOutOfRangeStopsInTheReset)
{
    SetCounter("-5\r\n");
    ASSERT_EQ(chmod(CounterPath().c_str(), 0444), 0);
    // -5 is below the range, so the first write is the reset's, before the one at check 8.
    ExpectStop(Run(), 5, "check 1", FromRangeRule);
    EXPECT_EQ(Counter(), "-5\r\n");
}

TEST_P(CounterFailure, AFileHeldOpenThroughTheRuntimeIsRefusedWithASharingViolation)
{
    SetCounter("41\r\n");
    BackgroundProcess holder({BuiltProgram("countl-spine"), "hold", CounterPath()}, Work);
    // Without this wait the run could open the file before the holder does.
    ASSERT_TRUE(holder.WaitForOutput("held"));
    ExpectStop(Run(), 32, "check 4", FromMain);
    EXPECT_EQ(Counter(), "41\r\n");
    EXPECT_EQ(holder.Stop(), 0);
    EXPECT_EQ(Run().ExitStatus, 0);
    EXPECT_EQ(Counter(), "42\r\n");
}

TEST_P(CounterFailure, AFileLockedWithFlockIsRefusedWithASharingViolation)
{
    SetCounter("41\r\n");
    // flock starts the shell only once it has the lock, and cat keeps the shell alive to hold it.
    BackgroundProcess holder({"flock", "--exclusive", CounterPath(), "sh", "-c", "echo held; cat >/dev/null"}, Work);
    ASSERT_TRUE(holder.WaitForOutput("held"));
    ExpectStop(Run(), 32, "check 4", FromMain);
    EXPECT_EQ(Counter(), "41\r\n");
    holder.Stop();
}

TEST_P(CounterFailure, AWriteTheFileSizeLimitRefusesStopsWith101AndLosesNothing)
{
    // An ignored signal stays ignored across exec, so a write past the limit returns an error
    // instead of killing the run.
    const std::string noRoom = "trap '' XFSZ; ulimit -f 0;";
    // A file the run created but could not fill is not left behind empty.
    ExpectStop(Run(noRoom), 101, "check 3", FromEnsure);
    EXPECT_FALSE(FileExists(CounterPath()));
    EXPECT_EQ(Run().ExitStatus, 0) << "the next run starts afresh";
    EXPECT_EQ(Counter(), "1\r\n");

    // An existing file keeps what it held, whichever write was refused.
    SetCounter("-1\r\n");
    ExpectStop(Run(noRoom), 101, "check 3", FromRangeRule);
    EXPECT_EQ(Counter(), "-1\r\n");
    // -1 was refused in the reset; 41 is in range and reaches the main program's own write.
    SetCounter("41\r\n");
    ExpectStop(Run(noRoom), 101, "check 10", FromMain);
    EXPECT_EQ(Counter(), "41\r\n");
    EXPECT_EQ(Run().ExitStatus, 0) << "the next run goes on from the old count";
    EXPECT_EQ(Counter(), "42\r\n");
}

TEST_P(CounterFailure, StandardOutputRedirectedToAFileReceivesTheReportOnly)
{
    SetCounter("41\r\n");
    RunResult r = Run("exec >report.txt;");
    EXPECT_EQ(r.ExitStatus, 0);
    EXPECT_EQ(ReadFile(Work + "/report.txt"), "");
    SetCounter("oops\r\n");
    r = Run("exec >report.txt;");
    EXPECT_EQ(r.ExitStatus, 106);
    // The shell's exec sent the output to the file, so r.Stdout cannot supply the report.
    const RunErrorReport report = ParseRunErrorReport(ReadFile(Work + "/report.txt"));
    EXPECT_TRUE(report.WellFormed) << report.Problem;
    EXPECT_EQ(report.Number, 106u);
}

INSTANTIATE_TEST_SUITE_P(Builds, CounterFailure, ::testing::ValuesIn(CounterBuilds));
