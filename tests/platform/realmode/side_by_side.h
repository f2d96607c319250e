// SPDX-License-Identifier: MIT
// One counter run's outcome on each side and their comparison.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace dostest {

// A DOS program of this build, as CMake passes it in: its file's name on
// the DOS drive, the image, the kept ELF it is resolved against, and its
// start-up stub with the text of the line that calls the main program.
struct DosProgram {
    std::string Name;
    std::string Image;
    std::string Elf;
    std::string Stub;
    std::string StubCall;
};

// How gtest names the parameter: the program's name alone.
inline void PrintTo(const DosProgram& program, std::ostream* out) { *out << program.Name; }

// Every DOS program built here: COUNTL.COM, and COUNTL32.COM where its
// variant is built.
std::vector<DosProgram> DosPrograms();

// The test's parameter as gtest prints it: the name without its dot.
std::string ProgramLabel(const DosProgram& program);

std::string ProbeTool();

// Copies the program into the DOS drive under its own name.
void PutProgram(const DosProgram& program, const std::string& drive);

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
std::string ResolvedReport(const std::string& stdout, const std::string& elf);

// Fails where the outcomes differ, unless the difference is a known one:
// then it is printed with its reason.
void ExpectSameOutcome(const DosProgram& program, const RunOutcome& dos, const RunOutcome& linux,
                       const char* knownDifference = nullptr);

// One line of the side-by-side table on standard output.
void PrintRow(const DosProgram& program, const std::string& name, const RunOutcome& dos, const RunOutcome& linux);

// Bytes with their control characters spelt out (\r, \n, \x1A).
std::string Visible(const std::string& bytes);

} // namespace dostest
