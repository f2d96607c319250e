// SPDX-License-Identifier: MIT
// The host's half of the process's start: the start-up stub calls
// HostStartProgram before the runtime registers the program.
#pragma once

// Splits the command line into an argument vector (in the program's own
// memory, for the runtime to record), then answers a single --help or
// --version (which ends the process) and returns otherwise.
extern "C" void HostStartProgram(int* argumentCount, char*** arguments);
