// SPDX-License-Identifier: MIT
// The I/O check, the run-time error stops, termination and the report they
// leave on standard output.
#pragma once

#include "textio/short_string.h"
#include "textio/text_channel.h"

#include <cstdint>

// A frame is the record of one active call: the link to the caller's frame
// and the return point into the caller. The start-up stub gives the main
// program a null link, so every chain ends after the main program's frame.
struct Frame {
    Frame* Link;
    void* ReturnPoint;
};

// A code location: a return point as an offset from the executable's load
// base, the address `addr2line -e <executable>` expects.
using CodeLocation = std::uint32_t;

extern std::uint16_t ExitStatus;
extern std::uint16_t RunErrorNumber;
extern CodeLocation RunErrorAddress;
extern Frame* RunErrorFrame;
// Lines of the report's stack dump on a character device.
extern std::uint16_t DeviceDumpLimit;

// Called right after every I/O statement: stops the program when IoStatus is
// not 0, reporting the check's own return point in its caller.
void CheckIo();

[[noreturn]] void StopWithError(std::uint16_t number, CodeLocation location, Frame* frame);
[[noreturn]] void StopWithErrorFromFrame(std::uint16_t number, Frame* frame);
[[noreturn]] void StopWithStatus(std::uint8_t status);
// For runtime operations that stop on their own: stops with number,
// reporting the point right after the caller's call of it, and the
// caller's own frame.
[[noreturn]] void StopAtCallSite(std::uint16_t number);
// Runs the exit procedures, finalises the modules, writes the report when a
// stop left one and ends the process with ExitStatus.
[[noreturn]] void TerminateProgram();

void WriteStackDump(TextChannel& channel, Frame* frame);
ShortString FormatCodeAddress(CodeLocation location);
ShortString FormatHex(std::uint32_t value, std::uint32_t digits);
CodeLocation CodeLocationOf(const void* returnPoint);

// Keeps a call's return point on the call's own source line. Without it the
// instruction after the call belongs to the next statement, and addr2line
// on a reported location would name that statement instead of the call.
// Write it on the same line as the call it follows.
#define ANCHOR_RETURN_POINT __asm__ volatile("nop")
