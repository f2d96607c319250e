// SPDX-License-Identifier: MIT
// What the start-up registration does for a program started with closed
// standard handles, seen from inside the real programs.
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

using namespace testsupport;

TEST(HostStartup, ClosedStandardHandlesNeverReceiveTheCounterFile)
{
    // With 0 to 2 closed, the counter's file would land on handle 0, which
    // the runtime never closes, and the second open would be refused.
    for (const char* program : {"countl", "countl-dos"}) {
        ScratchDirectory dir;
        const RunResult r = RunProgram({BuiltProgram(program)}, dir.Path(), "exec 0<&- 1>&- 2>&- 3>&- 4>&-;");
        EXPECT_EQ(r.ExitStatus, 0) << program;
        EXPECT_EQ(ReadFile(dir / "countl.cfg"), "1\r\n") << program;
    }
}

TEST(HostStartup, DosBuildsKeepHandlesThreeAndFourEvenUnderALowLimit)
{
    if (ProgramsAreDynamic) GTEST_SKIP() << "the dynamic loader needs a free handle before the program starts";
    ScratchDirectory dir;
    WriteFile(dir / "countl.cfg", "7\r\n");
    const RunResult r = RunProgram({BuiltProgram("countl-dos")}, dir.Path(), "exec 3>&- 4>&-; ulimit -S -n 3;");
    EXPECT_EQ(r.ExitStatus, 0) << r.Stdout << r.Stderr;
    EXPECT_EQ(ReadFile(dir / "countl.cfg"), "8\r\n");
}
