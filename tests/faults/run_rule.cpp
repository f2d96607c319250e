// SPDX-License-Identifier: MIT
#include "tests/faults/run_rule.h"

#include "tests/support/run_error_report.h"
#include "tests/support/test_support.h"

#include <dirent.h>

namespace faults {

// The table is built on the first call and shared by reference after that, so a caller that wants
// more rows adds them to a copy.
const std::vector<StartingFile>& StartingFiles()
{
    static const std::vector<StartingFile> files = {
        {"absent", false, "", "1\r\n", true},
        {"in range", true, "41\r\n", "42\r\n", false},
        {"one digit more", true, "99\r\n", "100\r\n", false},
        {"out of range", true, "2000000005\r\n", "1\r\n", true},
        {"longer old line", true, "7 and some words\r\nsecond line\r\n", "8\r\n", false},
    };
    return files;
}

void LayOut(const StartingFile& start, const std::string& directory)
{
    // An absent start writes nothing, so a countl.cfg already in the directory would pass for the
    // run's own.
    if (start.Present) testsupport::WriteFile(directory + "/countl.cfg", start.Before);
}

namespace {

// Every name in the directory but the counter's own.
std::string OtherNames(const std::string& directory)
{
    std::string names;
    DIR* stream = opendir(directory.c_str());
    // This text is not empty, so RuleBroken reports an unreadable directory instead of finding
    // nothing left behind.
    if (stream == nullptr) return "<unreadable directory>";
    while (const dirent* entry = readdir(stream)) {
        const std::string name = entry->d_name;
        if (name != "." && name != ".." && name != "countl.cfg") names += " " + name;
    }
    closedir(stream);
    return names;
}

std::string Shown(const std::string& bytes)
{
    std::string shown;
    for (const char c : bytes) {
        if (c == '\r') shown += "\\r";
        else if (c == '\n') shown += "\\n";
        else shown += c;
    }
    return "\"" + shown + "\"";
}

} // namespace

std::string RuleBroken(const StartingFile& start, const std::string& directory, int status, const std::string& out,
                       bool reportLost)
{
    const std::string file = directory + "/countl.cfg";
    const bool exists = testsupport::FileExists(file);
    // A missing file and an empty one both give "" here; only `exists` tells them apart.
    const std::string after = exists ? testsupport::ReadFile(file) : "";
    const std::string left = exists ? Shown(after) : "no file";
    if (const std::string others = OtherNames(directory); !others.empty()) return "left behind:" + others;
    if (status == 0) {
        if (!exists || after != start.After) return "ended 0 with " + left;
        if (!out.empty()) return "ended 0 with a report: " + out;
        return "";
    }
    // With no file at the start, even an empty one left by a failed run breaks the rule.
    const bool old = start.Present ? exists && after == start.Before : !exists;
    // "2000000005\r\n" may thus end as "0\r\n", but "41\r\n" may not.
    const bool resetOnItsWay = start.Resets && exists && after == "0\r\n";
    if (!old && !resetOnItsWay) return "ended " + std::to_string(status) + " with " + left;
    const testsupport::RunErrorReport report = testsupport::ParseRunErrorReport(out);
    if (!report.WellFormed) {
        // Only wholly empty output is excused; a report cut short still counts as broken.
        if (reportLost && out.empty()) return "";
        return "ended " + std::to_string(status) + " without a report (" + report.Problem + "): " + out;
    }
    // An exit status holds just the low byte: a report of 300 agrees with status 44 (300 - 256).
    if ((report.Number & 0xFF) != static_cast<unsigned>(status)) {
        return "ended " + std::to_string(status) + " with a report of " + std::to_string(report.Number);
    }
    return "";
}

} // namespace faults
