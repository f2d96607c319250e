// SPDX-License-Identifier: MIT
// DOSBox as the tests' DOS: one headless launch that runs one batch file on
// a scratch directory mounted as C:, under a time bound, with nothing that
// waits for a key. DOSBox passes no exit status out, so the batch files
// record each one inside DOS (StatusBatch).
#pragma once

#include <string>

namespace dostest {

// The dosbox program, or empty when it is not installed.
std::string DosBoxProgram();

// The reason a DOS test cannot run here, or empty when it can.
std::string DosUnavailable();

struct DosBoxLaunch {
    std::string Drive;       // the host directory mounted as C:
    std::string Batch;       // RUN.BAT's lines, run from C:\ with echo off
    std::string FloppyImage; // a FAT image mounted as A:, or empty
};

// Runs the launch; false (with DOSBox's output in `log`) when DOSBox did not
// finish in time or did not run the batch file to its end.
bool RunDosBox(const DosBoxLaunch& launch, std::string& log);

// ST.BAT: `call C:\ST.BAT C:\NAME.ST` right after a program writes its exit
// status (the ERRORLEVEL, 0 to 255) in decimal into the file named.
std::string StatusBatch();

// The status a StatusBatch call recorded; -1 when there is none.
int RecordedStatus(const std::string& path);

// Batch lines, DOS line ends.
std::string DosLines(const std::string& lines);

} // namespace dostest
