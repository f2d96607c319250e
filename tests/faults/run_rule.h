// SPDX-License-Identifier: MIT
// The rule every run keeps, whatever fails under it: a run that ends 0 has
// stored exactly the new count; a run that ends otherwise has left the old
// count (or the 0 of a reset on its way, or no file where there was none),
// a report that names its status, and no file of its own behind.
#pragma once

#include <string>
#include <vector>

namespace faults {

// What "countl.cfg" holds before a run, and what a run that ends 0 leaves.
struct StartingFile {
    const char* Name;
    bool Present;
    const char* Before; // the bytes, when present
    const char* After;  // after a run that ends 0
    bool Resets;        // the run resets the file on its way: "0\r\n" may stay
};

// The starting files of the tables: absent, a count in range, one whose
// next count is a digit longer, one out of range, and one in range on a
// longer first line with a second line.
const std::vector<StartingFile>& StartingFiles();

// Lays the starting file into an empty directory.
void LayOut(const StartingFile& start, const std::string& directory);

// The outcome of one run in `directory`: empty when the rule holds, else
// what broke it. `reportLost`: the run's own report could not be written
// (its write to standard output was refused), so its absence is no fault.
std::string RuleBroken(const StartingFile& start, const std::string& directory, int status, const std::string& out,
                       bool reportLost = false);

} // namespace faults
