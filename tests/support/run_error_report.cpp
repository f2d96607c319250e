// SPDX-License-Identifier: MIT
#include "tests/support/run_error_report.h"

#include "tests/support/test_support.h"

#include <regex>
#include <sstream>

namespace testsupport {

namespace {

// Checks a program's captured error report and turns code addresses and source markers into
// "path:line" strings that can be compared. ParseRunErrorReport cuts the text at CR LF, then tests
// the lines in order and stops at the first one that breaks the form. SourceLineOf and FunctionOf
// read different lines of the same addr2line answer, while MarkedLine and MarkedLineIn build such
// strings from the source tree. Nothing is kept between calls.
std::vector<std::string> SplitCrLf(const std::string& text, bool& complete)
{
    std::vector<std::string> lines;
    complete = true;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            complete = false;
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

std::vector<std::string> Addr2Line(const std::string& program, const std::string& location)
{
    // With -f, addr2line prints the function's name on one line and "file:line" on the next, so
    // callers find the function at index 0 and the place at index 1.
    std::istringstream in(CommandOutput("addr2line -C -f -e " + program + " " + location));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

} // namespace

RunErrorReport ParseRunErrorReport(const std::string& out)
{
    RunErrorReport report;
    bool complete = false;
    const std::vector<std::string> lines = SplitCrLf(out, complete);
    // The comma stores the reason first and then yields report as the returned value. WellFormed
    // is still false, and fields filled by earlier checks stay filled.
    if (!complete) return report.Problem = "a line without CR LF", report;
    if (lines.size() < 3) return report.Problem = "fewer than three lines", report;
    std::smatch m;
    static const std::regex heading("Runtime error ([0-9]+) at (0x[0-9A-F]{8})");
    if (!std::regex_match(lines[0], m, heading)) return report.Problem = "heading: " + lines[0], report;
    report.Number = static_cast<unsigned>(std::stoul(m[1]));
    report.Location = m[2];
    if (lines[1] != "  " + report.Location) return report.Problem = "address line: " + lines[1], report;
    static const std::regex address("  (0x[0-9A-F]{8})");
    // The last line is left for the check after the loop. With exactly three lines the body never
    // runs, so a report without dump lines is accepted.
    for (std::size_t i = 2; i + 1 < lines.size(); ++i) {
        if (!std::regex_match(lines[i], m, address)) return report.Problem = "dump line: " + lines[i], report;
        report.Dump.push_back(m[1]);
    }
    if (!lines.back().empty()) return report.Problem = "no empty last line", report;
    report.WellFormed = true;
    return report;
}

std::string SourceLineOf(const std::string& program, const std::string& location)
{
    const std::vector<std::string> lines = Addr2Line(program, location);
    if (lines.size() < 2) return "";
    std::string where = lines[1];
    // addr2line can add a suffix, as in "a.cpp:12 (discriminator 3)"; cutting it leaves
    // "a.cpp:12", which can equal a marked line.
    const std::size_t discriminator = where.find(" (discriminator");
    if (discriminator != std::string::npos) where.erase(discriminator);
    return where;
}

std::string FunctionOf(const std::string& program, const std::string& location)
{
    const std::vector<std::string> lines = Addr2Line(program, location);
    return lines.empty() ? "" : lines[0];
}

std::string MarkedLine(const std::string& relativePath, const std::string& marker)
{
    return SourcePath(relativePath) + ":" + std::to_string(LineOf(relativePath, marker));
}

std::string MarkedLineIn(const std::vector<std::string>& relativePaths, const std::string& marker)
{
    std::vector<std::string> found;
    for (const std::string& path : relativePaths) {
        std::istringstream in(ReadFile(SourcePath(path)));
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            // The size test must come first: the sizes are unsigned, so subtracting a longer
            // marker would wrap round.
            if (line.size() >= marker.size() && line.compare(line.size() - marker.size(), marker.size(), marker) == 0) {
                found.push_back(SourcePath(path) + ":" + std::to_string(number));
            }
        }
    }
    if (found.size() == 1) return found.front();
    return "\"" + marker + "\" ends " + std::to_string(found.size()) + " lines, not one";
}

} // namespace testsupport
