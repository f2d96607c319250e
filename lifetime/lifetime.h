// SPDX-License-Identifier: MIT
// Program lifetime: platform mode, module initialisation, the I/O check,
// the run-time error stops and termination.
#pragma once

#include "textio/short_string.h"
#include "textio/text_channel.h"

#include <cstdint>

enum class PlatformKind : std::int32_t { Dos = 0, Os2 = 1, Dpmi = 2 };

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

using ModuleProcedure = void (*)();
struct ModuleEntry {
    ModuleProcedure Initialiser;
    ModuleProcedure Finaliser;
};
struct ModuleTableRecord {
    std::int32_t Count;
    std::int32_t InitialisedCount;
    ModuleEntry Entries[2];
};

extern PlatformKind PlatformMode;
extern std::uint16_t ExitStatus;
extern std::uint16_t RunErrorNumber;
extern CodeLocation RunErrorAddress;
extern Frame* RunErrorFrame;
extern ModuleProcedure ExitHandler;
extern ModuleTableRecord ModuleTable;
extern char** EnvironmentVector;
extern std::int32_t EnvironmentCount;
extern char** ArgumentVector;
extern std::int32_t ArgumentCount;
extern std::uintptr_t LowMemoryAddress;
extern std::uintptr_t StackBase;
extern std::uint16_t DeviceDumpLimit;

// Run-time error numbers of the lifetime module itself.
namespace LifetimeError {
constexpr std::uint16_t HeapExhausted = 203;
} // namespace LifetimeError

void InitialiseModules();
void FinaliseModules();
void InitialiseRuntime();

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
[[noreturn]] void TerminateProgram();

void WriteStackDump(TextChannel& channel, Frame* frame);
ShortString FormatCodeAddress(CodeLocation location);
ShortString FormatHex(std::uint32_t value, std::uint32_t digits);
CodeLocation CodeLocationOf(const void* returnPoint);

// The runtime heap. HeapTake stops the program with 203 when the heap can
// neither supply the block nor grow.
void InitialiseHeap(std::uintptr_t base, std::uint32_t size);
void* HeapTake(std::uint32_t size);
void HeapGiveBack(void* block, std::uint32_t size);

// The main program, supplied by each program built on the runtime; the
// start-up stub calls it with a null frame link.
extern "C" void MainProgram();

// Keeps a call's return point on the call's own source line. Without it the
// instruction after the call belongs to the next statement, and addr2line
// on a reported location would name that statement instead of the call.
// Write it on the same line as the call it follows.
#define ANCHOR_RETURN_POINT __asm__ volatile("nop")
