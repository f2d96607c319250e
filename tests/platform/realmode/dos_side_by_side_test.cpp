// SPDX-License-Identifier: MIT
// Each DOS program (COUNTL.COM, COUNTL32.COM) under DOSBox's DOS, side by
// side with countl-dos on Linux: the same table of counter files, the same
// attribute filter on a FAT disk, the same screens. Each table is one
// DOSBox launch per program. Where DOSBox's DOS is known to be weak, the
// row names the difference instead of failing.
#include "tests/platform/realmode/dosbox_session.h"
#include "tests/platform/realmode/side_by_side.h"
#include "tests/support/run_error_report.h"
#include "tests/support/search_files.h"
#include "tests/support/test_support.h"
#include "tests/support/tmux_session.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

using namespace dostest;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// Runs each DOS program over prepared counter files and judges it by its exit status, the file it
// leaves and its output. The first test goes through CounterCases in one DOSBox launch, then
// repeats each row with countl-dos and compares the two outcomes. The other two look at the DOS
// program alone: one resolves the addresses in its error report to source lines, the other
// compares machine state recorded before and after its runs. In all three the batch only records
// results in files, and the checks read them once DOSBox has ended.
const std::string LongDigits(std::size_t count) { return std::string(count - 1, '0') + "7"; }

// Present tells a missing file from an empty one, as Contents is empty in both rows.
struct CounterCase {
    const char* Name;
    bool Present;
    std::string Contents;
};

// A row's position gives its directory name, so the DOS loops and the comparison must walk the
// table in the same order. The last two rows put the same value, 7, behind 254 and 255 zeros, one
// on each side of a 255-character length.
const std::vector<CounterCase> CounterCases = {
    {"missing", false, ""},
    {"in range", true, "41\r\n"},
    {"lower edge", true, "0\r\n"},
    {"upper edge", true, "2000000000\r\n"},
    {"out of range", true, "2000000001\r\n"},
    {"negative", true, "-7\r\n"},
    {"hexadecimal", true, "$1F\r\n"},
    {"base 2", true, "%101\r\n"},
    {"sign", true, "+5\r\n"},
    {"empty", true, ""},
    {"blanks", true, " \t \r\n\r\n  42  \r\n"},
    {"letters", true, "abc\r\n"},
    {"overflow", true, "4294967296\r\n"},
    {"several lines", true, "5\r\n9\r\n"},
    {"no line end", true, "41"},
    {"bare LF", true, "41\n"},
    {"bare CR", true, "41\r"},
    {"Ctrl-Z", true, "41\x1A"},
    {"Ctrl-Z first", true, "\x1A" "41\r\n"},
    {"255-character number", true, LongDigits(255) + "\r\n"},
    {"256-character number", true, LongDigits(256) + "\r\n"},
};

std::string RowDirectory(std::size_t row)
{
    // Row 0 gives R01 and row 20 gives R21. Names stay distinct for up to 100 rows; after that the
    // two digits repeat and rows would share a directory.
    const std::size_t number = row + 1;
    return std::string("R") + char('0' + number / 10 % 10) + char('0' + number % 10);
}

class DosSideBySide : public ::testing::TestWithParam<DosProgram> {
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so the tests need no check of
        // their own for DOSBox.
        const std::string reason = DosUnavailable();
        if (!reason.empty()) GTEST_SKIP() << reason;
    }
};

TEST_P(DosSideBySide, CounterFilesGiveTheSameStatusFileAndReport)
{
    testsupport::ScratchDirectory scratch;
    const std::string c = scratch / "c";
    testsupport::CommandOutput("mkdir -p '" + c + "'");
    const DosProgram& program = GetParam();
    PutProgram(program, c);
    std::string batch;
    for (std::size_t row = 0; row < CounterCases.size(); ++row) {
        const std::string dir = RowDirectory(row);
        testsupport::CommandOutput("mkdir -p '" + c + "/" + dir + "'");
        if (CounterCases[row].Present) WriteFile(c + "/" + dir + "/COUNTL.CFG", CounterCases[row].Contents);
        // The status must be recorded right after the program, before another command can change
        // it. ST.BAT needs "call", or DOS would not come back to this batch, and the closing cd
        // returns to the root because the next row's cd is relative.
        batch += "cd " + dir + "\nC:\\" + program.Name + " > OUT.TXT\ncall C:\\ST.BAT C:\\" + dir + "\\STATUS.TXT\ncd \\\n";
    }
    std::string log;
    ASSERT_TRUE(RunDosBox({c, batch, ""}, log)) << log;

    for (std::size_t row = 0; row < CounterCases.size(); ++row) {
        const CounterCase& test = CounterCases[row];
        SCOPED_TRACE(test.Name);
        const std::string dos = c + "/" + RowDirectory(row);
        RunOutcome onDos{RecordedStatus(dos + "/STATUS.TXT"), CounterBytes(dos), ReadFile(dos + "/OUT.TXT")};

        // A fresh directory for each row keeps the count stored by one row from becoming the input
        // of the next.
        testsupport::ScratchDirectory linux;
        if (test.Present) WriteFile(linux / "COUNTL.CFG", test.Contents);
        const testsupport::RunResult r = testsupport::RunProgram({testsupport::BuiltProgram("countl-dos")}, linux.Path());
        RunOutcome onLinux{r.ExitStatus, CounterBytes(linux.Path()), r.Stdout};

        PrintRow(program, test.Name, onDos, onLinux);
        ExpectSameOutcome(program, onDos, onLinux);
    }
}

TEST_P(DosSideBySide, AReportResolvesToTheCheckInTheCounter)
{
    testsupport::ScratchDirectory scratch;
    const std::string c = scratch / "c";
    testsupport::CommandOutput("mkdir -p '" + c + "'");
    const DosProgram& program = GetParam();
    PutProgram(program, c);
    WriteFile(c + "/COUNTL.CFG", "letters\r\n");
    std::string log;
    ASSERT_TRUE(RunDosBox({c, program.Name + " > OUT.TXT\ncall ST.BAT C:\\STATUS.TXT\n", ""}, log)) << log;
    // The exit status and the number in the report must agree: both are 106 for a counter file of
    // letters.
    EXPECT_EQ(RecordedStatus(c + "/STATUS.TXT"), 106);
    const testsupport::RunErrorReport report = testsupport::ParseRunErrorReport(ReadFile(c + "/OUT.TXT"));
    ASSERT_TRUE(report.WellFormed) << report.Problem;
    EXPECT_EQ(report.Number, 106u);
    // The expected line is looked up by its marker text, so edits that move the check within its
    // source file do not break the test.
    EXPECT_EQ(testsupport::SourceLineOf(program.Elf, report.Location),
              testsupport::MarkedLine("counter/main_program.cpp", "// check 5"));
    EXPECT_EQ(testsupport::FunctionOf(program.Elf, report.Location), "MainProgram");
    // This must stop the test on failure, as Dump[0] is read below. The single entry has to
    // resolve to the call in the program's stub, the caller of MainProgram.
    ASSERT_EQ(report.Dump.size(), 1u);
    EXPECT_EQ(testsupport::SourceLineOf(program.Elf, report.Dump[0]),
              testsupport::MarkedLine(program.Stub, program.StubCall));
    std::cout << "report:\n" << ReadFile(c + "/OUT.TXT") << "addr2line: "
              << testsupport::CommandOutput("addr2line -f -e '" + program.Elf + "' " + report.Location + " " +
                                            report.Dump[0]);
}

// What a program takes of the machine goes back on every way out, the
// normal end and the run-time error stop: COUNTL.COM's timer-tick hook,
// COUNTL32.COM's data area from XMS and A20.
TEST_P(DosSideBySide, EveryEndGivesTheMachineBack)
{
    testsupport::ScratchDirectory scratch;
    const std::string c = scratch / "c";
    testsupport::CommandOutput("mkdir -p '" + c + "/RUN' '" + c + "/STOP'");
    const DosProgram& program = GetParam();
    PutProgram(program, c);
    testsupport::CommandOutput("cp '" + ProbeTool() + "' '" + c + "/PROBE.COM'");
    WriteFile(c + "/RUN/COUNTL.CFG", "41\r\n");
    WriteFile(c + "/STOP/COUNTL.CFG", "letters\r\n");
    // The probe records the state three times: before any run, after a normal end and after an
    // error stop. V is its command letter and the rest the file name, so VRUN.VEC writes RUN.VEC.
    // Both runs happen in one launch, so anything the first kept would show in the second record
    // too.
    const std::string batch = "PROBE.COM VBEFORE.VEC\n"
                              "cd RUN\nC:\\" + program.Name + " > OUT.TXT\ncall C:\\ST.BAT C:\\RUN.ST\ncd \\\n"
                              "PROBE.COM VRUN.VEC\n"
                              "cd STOP\nC:\\" + program.Name + " > OUT.TXT\ncall C:\\ST.BAT C:\\STOP.ST\ncd \\\n"
                              "PROBE.COM VSTOP.VEC\n";
    std::string log;
    ASSERT_TRUE(RunDosBox({c, batch, ""}, log)) << log;
    EXPECT_EQ(RecordedStatus(c + "/RUN.ST"), 0);
    EXPECT_EQ(RecordedStatus(c + "/STOP.ST"), 106);
    const std::string before = ReadFile(c + "/BEFORE.VEC");
    // The size is settled first because substr below takes bytes 4 to 7 out of the record.
    ASSERT_EQ(before.size(), 10u);
    // With no free XMS memory at the start, equal records would say nothing about memory being
    // given back.
    EXPECT_NE(before.substr(4, 4), std::string(4, '\0')) << "DOSBox's XMS driver answered no free memory";
    // Both later records are held against the first one, byte for byte, so the test needs no fixed
    // values for the machine's state.
    EXPECT_EQ(Visible(ReadFile(c + "/RUN.VEC")), Visible(before));
    EXPECT_EQ(Visible(ReadFile(c + "/STOP.VEC")), Visible(before));
}

INSTANTIATE_TEST_SUITE_P(Programs, DosSideBySide, ::testing::ValuesIn(DosPrograms()),
                         [](const ::testing::TestParamInfo<DosProgram>& parameter) {
                             return ProgramLabel(parameter.param);
                         });

} // namespace
