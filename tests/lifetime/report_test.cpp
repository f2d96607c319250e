// SPDX-License-Identifier: MIT
// The run-time error report of a real program on the runtime: its exact
// lines, the frames it lists, where each location points in the source, and
// the exit status.
#include "tests/support/run_error_report.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>


using namespace testsupport;

namespace {

const std::string Program = BuiltProgram("countl-spine");
const std::string Source = "tests/lifetime/spine_program.cpp";

// Parses the report, failing the test on any deviation from its form.
RunErrorReport ParseReport(const std::string& out)
{
    RunErrorReport report = ParseRunErrorReport(out);
    EXPECT_TRUE(report.WellFormed) << report.Problem << "\n" << out;
    return report;
}

std::string SourceLineOf(const std::string& location) { return testsupport::SourceLineOf(Program, location); }

std::string MarkerLine(const std::string& marker) { return MarkedLine(Source, "where: " + marker); }

} // namespace

TEST(RunErrorReport, NormalRunPrintsNothingAndExitsZero)
{
    ScratchDirectory dir;
    const RunResult r = RunProgram({Program, "normal", dir.Path()}, dir.Path());
    EXPECT_EQ(r.ExitStatus, 0);
    EXPECT_EQ(r.Stdout, "");
    EXPECT_EQ(ReadFile(dir / "data.txt"), "value    42\r\n");
}

TEST(RunErrorReport, StopTwoProceduresDeepListsEveryFrameAndResolvesToTheCallSites)
{
    ScratchDirectory dir;
    const RunResult r = RunProgram({Program, "stop", dir.Path()}, dir.Path());
    EXPECT_EQ(r.ExitStatus, 2) << "a missing file is platform error 2";
    const RunErrorReport report = ParseReport(r.Stdout);
    EXPECT_EQ(report.Number, 2u);
    // Where the failed check was made, then one line per frame: the call of
    // the checking procedure, the main program's call of its caller, and the
    // stub's call of the main program.
    EXPECT_EQ(SourceLineOf(report.Location), MarkerLine("second-check"));
    ASSERT_EQ(report.Dump.size(), 3u) << r.Stdout;
    EXPECT_EQ(SourceLineOf(report.Dump[0]), MarkerLine("first-calls-second"));
    EXPECT_EQ(SourceLineOf(report.Dump[1]), MarkerLine("main-calls-first"));
    const std::string stub = SourceLineOf(report.Dump[2]);
    EXPECT_NE(stub.find("platform/linux/startup_"), std::string::npos) << stub;
    EXPECT_EQ(FunctionOf(Program, report.Dump[2]), "main");
}

TEST(RunErrorReport, StopInTheMainProgramHasOneDumpLine)
{
    ScratchDirectory dir;
    const RunResult r = RunProgram({Program, "number", "106"}, dir.Path());
    EXPECT_EQ(r.ExitStatus, 106);
    const RunErrorReport report = ParseReport(r.Stdout);
    EXPECT_EQ(report.Number, 106u);
    EXPECT_EQ(SourceLineOf(report.Location), MarkerLine("main-check"));
    EXPECT_EQ(report.Dump.size(), 1u);
}

TEST(RunErrorReport, ExitStatusIsTheLowByteWhileTheReportShowsTheWholeNumber)
{
    ScratchDirectory dir;
    for (const unsigned number : {1u, 255u, 256u, 300u, 65535u}) {
        const RunResult r = RunProgram({Program, "number", std::to_string(number)}, dir.Path());
        EXPECT_EQ(r.ExitStatus, static_cast<int>(number & 0xFF)) << number;
        EXPECT_EQ(ParseReport(r.Stdout).Number, number);
    }
}

TEST(RunErrorReport, LocationsAreTheSameOnEveryRun)
{
    ScratchDirectory dir;
    const RunResult first = RunProgram({Program, "stop", dir.Path()}, dir.Path());
    const RunResult second = RunProgram({Program, "stop", dir.Path()}, dir.Path());
    EXPECT_EQ(first.Stdout, second.Stdout);
}

TEST(RunErrorReport, DumpIsCutAfter257LinesOnAFileAndAfterNineOnADevice)
{
    ScratchDirectory dir;
    struct Case {
        const char* Mode;
        int Depth;
        std::size_t Lines;
    } cases[] = {
        {"deep", 10, 11}, // ten nested frames and the main program's
        {"deep", 300, 257},
        {"device-deep", 5, 6},
        {"device-deep", 20, 9},
    };
    for (const Case& c : cases) {
        const RunResult r = RunProgram({Program, c.Mode, std::to_string(c.Depth)}, dir.Path());
        EXPECT_EQ(r.ExitStatus, 5);
        const RunErrorReport report = ParseReport(r.Stdout);
        EXPECT_EQ(report.Dump.size(), c.Lines) << c.Mode << " " << c.Depth;
        EXPECT_EQ(SourceLineOf(report.Location), MarkerLine("nest-check"));
        if (c.Depth > 1 && !report.Dump.empty()) {
            EXPECT_EQ(SourceLineOf(report.Dump[0]), MarkerLine("nest-calls-nest"));
        }
    }
}

TEST(RunErrorReport, AFailedWriteOfTheReportLeavesTheExitStatus)
{
    ScratchDirectory dir;
    // Standard output on a closed pipe: the report cannot be written.
    const RunResult r = RunProgram({Program, "number", "106"}, dir.Path(), "exec 1>&-; exec 1</dev/null;");
    EXPECT_EQ(r.ExitStatus, 106);
}

TEST(RunErrorReport, AStopWithoutAFrameDumpsNothing)
{
    ScratchDirectory dir;
    const RunResult r = RunProgram({Program, "no-frame"}, dir.Path());
    EXPECT_EQ(r.ExitStatus, 7);
    EXPECT_EQ(r.Stdout, "Runtime error 7 at 0x00001234\r\n  0x00001234\r\n\r\n");
}
