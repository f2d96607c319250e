// SPDX-License-Identifier: MIT
// Reading a run-time error report as the tests see it on standard output.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

struct RunErrorReport {
    bool WellFormed = false;
    unsigned Number = 0;
    std::string Location;          // "0x" and eight upper-case digits
    std::vector<std::string> Dump; // one location per frame line
    std::string Problem;           // what broke the form, when not well formed
};

// Parses the report: "Runtime error N at 0xXXXXXXXX", the same location on
// an address line, the dump lines, an empty line; every line ends CR LF.
RunErrorReport ParseRunErrorReport(const std::string& out);

// "file:line" that addr2line gives for a location in a program.
std::string SourceLineOf(const std::string& program, const std::string& location);
// The function addr2line names for it (demangled).
std::string FunctionOf(const std::string& program, const std::string& location);

// "absolute-source-path:line" of the first line holding marker.
std::string MarkedLine(const std::string& relativePath, const std::string& marker);
// The same for the one line, in any of the files, that ends with marker;
// a text naming the fault when no line or more than one does.
std::string MarkedLineIn(const std::vector<std::string>& relativePaths, const std::string& marker);

} // namespace testsupport
