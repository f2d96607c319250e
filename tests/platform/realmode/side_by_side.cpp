// SPDX-License-Identifier: MIT
#include "tests/platform/realmode/side_by_side.h"
#include "tests/support/run_error_report.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <dirent.h>
#include <iostream>
#include <strings.h>

namespace dostest {

std::vector<DosProgram> DosPrograms()
{
    std::vector<DosProgram> programs = {
        {"COUNTL.COM", COUNTL_DOS_COM, COUNTL_DOS_ELF, "platform/realmode/dos_startup.S", "calll   MainProgram"},
    };
#ifdef COUNTL_DOS32_COM
    programs.push_back({"COUNTL32.COM", COUNTL_DOS32_COM, COUNTL_DOS32_ELF, "platform/dos32/dos32_startup.S",
                        "call    MainProgram"});
#endif
    return programs;
}

// gtest accepts only letters, digits and underscores in a parameter's name, so COUNTL.COM becomes
// COUNTLCOM.
std::string ProgramLabel(const DosProgram& program)
{
    std::string label;
    for (char c : program.Name) {
        if (c != '.') label += c;
    }
    return label;
}

std::string ProbeTool() { return COUNTL_DOS_PROBE; }

void PutProgram(const DosProgram& program, const std::string& drive)
{
    testsupport::CommandOutput("cp '" + program.Image + "' '" + drive + "/" + program.Name + "'");
}

std::string CounterBytes(const std::string& directory)
{
    std::string bytes = "<none>";
    if (DIR* dir = opendir(directory.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            if (strcasecmp(entry->d_name, "countl.cfg") == 0) {
                bytes = testsupport::ReadFile(directory + "/" + entry->d_name);
            }
        }
        closedir(dir);
    }
    return bytes;
}

namespace {

// Makes locations from two different builds comparable. Any line with "startup" in it, path
// included, becomes one fixed text, so a new source file with that word in its name would no
// longer be told apart from the stubs.
std::string Resolved(const std::string& program, const std::string& location)
{
    const std::string line = testsupport::SourceLineOf(program, location);
    // The start-up stubs are the one place where the two builds differ.
    if (line.find("startup") != std::string::npos) return "start-up stub";
    const std::string source = testsupport::SourcePath("");
    // rfind with position 0 matches only at the beginning, so the source root is cut off as a
    // prefix and never from the middle.
    return line.rfind(source, 0) == 0 ? line.substr(source.size()) : line;
}

std::string LinuxProgram() { return testsupport::BuiltProgram("countl-dos"); }

} // namespace

// Addresses differ between the builds but source lines do not, so each location is resolved
// against the ELF given, which must belong to the program that wrote the report. The dump follows
// the error's own location, as in "error 5 at a.pas:3 < b.pas:9". A malformed report becomes text
// too, so that it shows up in the comparison.
std::string ResolvedReport(const std::string& stdout, const std::string& elf)
{
    if (stdout.empty()) return "";
    const testsupport::RunErrorReport report = testsupport::ParseRunErrorReport(stdout);
    if (!report.WellFormed) return "malformed: " + report.Problem;
    std::string resolved = "error " + std::to_string(report.Number) + " at " + Resolved(elf, report.Location);
    for (const std::string& location : report.Dump) resolved += " < " + Resolved(elf, location);
    return resolved;
}

std::string Visible(const std::string& bytes)
{
    std::string text;
    // Unsigned, because E9h as a negative char would widen to an int that prints as FFFFFFE9.
    for (unsigned char c : bytes) {
        if (c == '\r') {
            text += "\\r";
        } else if (c == '\n') {
            text += "\\n";
        } else if (c == '\t') {
            text += "\\t";
        } else if (c < 32 || c >= 127) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            text += hex;
        } else {
            text += static_cast<char>(c);
        }
    }
    // The limit applies to the escaped text, while the count is that of the original bytes: 30
    // tabs spell out to 60 characters and end as eight \t and "...(30 bytes)".
    if (text.size() > 40) text = text.substr(0, 16) + "...(" + std::to_string(bytes.size()) + " bytes)";
    return text;
}

void ExpectSameOutcome(const DosProgram& program, const RunOutcome& dos, const RunOutcome& linux,
                       const char* knownDifference)
{
    const std::string dosReport = ResolvedReport(dos.Stdout, program.Elf);
    const std::string linuxReport = ResolvedReport(linux.Stdout, LinuxProgram());
    const bool same = dos.Status == linux.Status && dos.File == linux.File && dosReport == linuxReport;
    // With a reason given the test cannot fail here: a difference is printed, and agreement passes
    // silently. A reason that no longer applies therefore shows only by its line missing from the
    // output.
    if (knownDifference != nullptr) {
        if (!same) std::cout << "    known difference: " << knownDifference << "\n";
        return;
    }
    EXPECT_EQ(dos.Status, linux.Status);
    EXPECT_EQ(Visible(dos.File), Visible(linux.File));
    EXPECT_EQ(dosReport, linuxReport);
}

// Each report is resolved against its own side's program, as in ExpectSameOutcome, so the table
// shows the texts that are compared there.
void PrintRow(const DosProgram& program, const std::string& name, const RunOutcome& dos, const RunOutcome& linux)
{
    std::cout << "| " << program.Name << " | " << name << " | " << dos.Status << " | " << Visible(dos.File) << " | "
              << ResolvedReport(dos.Stdout, program.Elf) << " | " << linux.Status << " | " << Visible(linux.File)
              << " | " << ResolvedReport(linux.Stdout, LinuxProgram()) << " |\n";
}

} // namespace dostest
