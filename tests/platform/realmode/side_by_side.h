// SPDX-License-Identifier: MIT
// One counter run's outcome on each side and their comparison.
#pragma once

#include <string>

namespace dostest {

// The DOS programs of this build, passed in by CMake.
std::string ComProgram();
std::string ElfImage();
std::string ProbeTool();

struct RunOutcome {
    int Status = -1;        // -1: no status recorded
    std::string File;       // the counter file's bytes afterwards, or "<none>"
    std::string Stdout;     // the run-time error report, or nothing
};

// The bytes of the one counter file in a directory, whatever its case.
std::string CounterBytes(const std::string& directory);

// The report's form, resolved: its number, and each location as the source
// line addr2line names in the program that wrote it; the start-up stub's
// line is named by its role, since the stubs differ. Empty for no report.
std::string ResolvedReport(const std::string& stdout, const std::string& program);

// Fails where the outcomes differ, unless the difference is a known one:
// then it is printed with its reason.
void ExpectSameOutcome(const RunOutcome& dos, const RunOutcome& linux, const char* knownDifference = nullptr);

// One line of the side-by-side table on standard output.
void PrintRow(const std::string& name, const RunOutcome& dos, const RunOutcome& linux);

// Bytes with their control characters spelt out (\r, \n, \x1A).
std::string Visible(const std::string& bytes);

} // namespace dostest
