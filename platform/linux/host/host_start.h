// SPDX-License-Identifier: MIT
// The host's half of the process's start. The Linux implementation's
// start-up stub calls HostStartProgram with the vectors the C library passed
// to main, before the runtime registers the program; nothing here relies on
// what a particular C library does before main or exports beside it.
#pragma once

#include <cstdint>

// Takes the stack's top from the argument vector, then answers a single
// --help or --version (which ends the process) and returns otherwise.
extern "C" void HostStartProgram(int argumentCount, char** arguments);

// The command-line convention (host_command_line.cpp): a single --help or
// --version is answered on standard output and ends the process; any other
// arguments return, left to the program.
void HostAnswerCommandLine(int argumentCount, char** arguments);

// The stack's top as the process started (host_startup.cpp), where the
// thread information block's stack range ends.
void HostRecordStackTop(std::uintptr_t top);
