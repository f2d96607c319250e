// SPDX-License-Identifier: MIT
// Pieces of the Windows implementation that its own files share. Nothing
// outside platform/ (and the platform's own tests) includes this.
#pragma once

#include "platform/emulation/dos_answers.h"
#include "platform/emulation/find/find_services.h"
#include "platform/emulation/host_supplies.h"
#include "platform/platform.h"

#include <windows.h>

#include <cstddef>
#include <cstdint>

// The translation of GetLastError's number into the platform's numbering:
// Windows keeps the numbers of DOS and OS/2 for the failures they share, so
// most pass unchanged (windows_errors.cpp).
std::uint16_t WindowsErrorNumber(DWORD error);
inline std::uint16_t WindowsLastError() { return WindowsErrorNumber(GetLastError()); }

// Entries of the table, one group per file.
void WindowsRegisterProgram(MemoryLayoutTable* layout);                 // windows_startup.cpp
std::uintptr_t WindowsLoadBase();                                        // windows_startup.cpp
std::uint32_t WindowsDosGetInfoBlocks(ThreadInfoBlock** thread, ProcessInfoBlock** process); // windows_startup.cpp
void WindowsSystemCall(Registers& registers);                           // windows_system_call.cpp
std::uint32_t WindowsDosSetRelMaxFH(std::int32_t* requestedChange, std::uint32_t* currentMaximum); // windows_handles.cpp
std::uint32_t WindowsDosSleep(std::uint32_t milliseconds);              // windows_time.cpp

// System-call functions.
void WindowsOpen(Registers& registers);              // 7F2Bh, windows_open.cpp
void WindowsRead(Registers& registers);              // 3Fh, windows_read_write.cpp
void WindowsWrite(Registers& registers);             // 40h, windows_read_write.cpp
void WindowsClose(Registers& registers);             // 3Eh, windows_read_write.cpp
void WindowsSeek(Registers& registers);              // 42h, windows_read_write.cpp
void WindowsDeviceInformation(Registers& registers); // 4400h, windows_read_write.cpp
void WindowsSetHandleCount(Registers& registers);    // 6700h, windows_handles.cpp
void WindowsSetDataEnd(Registers& registers);        // 7F01h, windows_memory.cpp
void WindowsGrowDataArea(Registers& registers);      // 7F00h, windows_memory.cpp
[[noreturn]] void WindowsExit(std::uint8_t status);  // 4Ch, windows_system_call.cpp

// From the registration on, Ctrl-C and Ctrl-Break do not end the run
// (windows_control_c.cpp).
void WindowsHoldOffControlC();

// Runs the exit hook, when one is set (windows_exit_hook.cpp).
void RunExitHook();

// The data area (heap) of the program: an address range reserved once, of
// which the part below the current end is committed (windows_memory.cpp).
struct WindowsDataArea {
    std::uintptr_t Base;
    std::uintptr_t End;
    std::uintptr_t Limit;
};
WindowsDataArea& WindowsReserveDataArea();
constexpr std::uintptr_t WindowsDataAreaBytes = std::uintptr_t{16} << 20;

// ---------------------------------------------------------------------------
// The handles. The runtime numbers its handles as DOS does, in 16 bits, and
// Windows hands out kernel handles: a table of slots maps one to the other.
// Numbers 0, 1 and 2 are the process's standard handles, asked of Windows
// each time, since a console program may have none.
constexpr std::uint32_t WindowsHandleSlots = 64;

enum class WindowsHandleKind : std::uint8_t { Free, Disk, Device, Other };

// What the writes on a disk handle owe its file, and what the run saw of it.
//
// A write open of an existing file does not empty it: the cut is owed, the
// writes go in place from the start, and the close cuts the file at the end
// of what was written (SetEndOfFile), after a failed or short write nothing.
// A file the open created lies under a staging name of its own in the same
// directory until its first write has put all its bytes there (or until
// the close when nothing was written); it then takes the asked name, only
// while that name is free; after a failed or short first write it never
// does, and the staging file goes at the close.
struct WindowsHandleSlot {
    HANDLE System;
    WindowsHandleKind Kind;
    bool CutOwed;        // an existing file opened to be rewritten
    bool WriteFailed;    // a write failed or was short: nothing more is cut or named
    bool Staged;         // created under StagingName, not yet under Name
    bool FromStart;      // every read or write so far went on from the start
    bool RefuseReads;    // asked for writing only, opened to read as well
    bool Wrote;          // some bytes were written on it
    std::uint32_t ByteCount;
    std::uint8_t Bytes[64];  // the file's first bytes, as read or written
    char Name[MAX_PATH];        // the full name it was asked by
    char StagingName[MAX_PATH]; // while Staged
};

// The slot of a handle number, or null when the number is not one of the
// host's open disk or device handles (0 to 2 included when they are open).
WindowsHandleSlot* WindowsSlotOf(std::uint32_t handle);
// The kernel handle of a number: the standard handles and the slots; null
// when none.
HANDLE WindowsSystemHandle(std::uint32_t handle);
// A free slot's number (3 and up), or 0 when the table is full.
std::uint32_t WindowsTakeSlot();
void WindowsFreeSlot(std::uint32_t handle);

// What the run last saw of a disk file: from the close of the handle that
// read or wrote it until the next open (windows_last_seen.cpp).
struct WindowsSeenFile {
    bool Known = false;
    char Name[MAX_PATH] = {}; // the full name it was opened by
    DWORD Volume = 0;
    DWORD IndexHigh = 0;
    DWORD IndexLow = 0;
    std::uint64_t Size = 0;
    bool TimeKnown = false; // the time is the one the file had when the run read it
    FILETIME Written{};
    std::uint32_t ByteCount = 0;
    std::uint8_t Bytes[64] = {};
};
// At the close of a disk handle.
void WindowsRememberSeen(const WindowsHandleSlot& slot, bool read);
// For an open that rewrites an existing file, the lock held: false when it
// is the file the run saw under this name and it has changed since (another
// run stored in between). Every open forgets what was seen.
bool WindowsUnchangedSinceSeen(HANDLE file, const char* name);
void WindowsForgetSeen();

// The name a search of one exact name found missing, until the next open,
// which takes the note: whether it opens that very name
// (windows_missing_name.cpp).
void WindowsNoteNameMissing(const char* name);
bool WindowsTakeMissingNote(const char* fullName);

// The staging file's part (windows_staging.cpp): a created file takes its
// name once complete; false with the platform's number when it cannot (32:
// someone else made the name meanwhile).
bool WindowsNameStagedFile(WindowsHandleSlot& slot, std::uint16_t& error);
// The staging file of a handle that failed before it was named goes.
void WindowsDropStagedFile(WindowsHandleSlot& slot);
// Creates an empty staging file in the directory of `name` for it, opened
// to write (and to be renamed); INVALID_HANDLE_VALUE with the error left in
// GetLastError when it cannot.
HANDLE WindowsCreateStagingFile(const char* name, char* stagingName);

// Block routines of a program with no C library (windows_blocks.cpp) are
// the compiler's own names: memcpy, memmove, memset, memcmp, memchr.
