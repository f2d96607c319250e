// SPDX-License-Identifier: MIT
// What an implementation that takes the emulation must supply it: the few
// things the screen, keyboard and search services need of the system they
// run on, which plain C++ cannot do. Everything else of the emulation is
// the same on every host. An implementation defines each of these once
// (the Linux one in platform/linux/); the emulation names nothing else of
// it.
#pragma once

#include "platform/platform.h"

#include <cstddef>
#include <cstdint>
#include <span>

struct ScreenBackEnd;
struct HostFindMatch;

// The mode this build answers: the emx flags word of function 7F0Ah
// (EmxFlagOs2 for OS/2, 0 for DOS, EmxFlagDpmi for a DPMI host), fixed
// when the program is built. The services size the screen by it.
extern const std::uint16_t HostEmxFlags;
inline bool HostIsOs2() { return (HostEmxFlags & EmxFlagOs2) != 0 && (HostEmxFlags & EmxFlagDpmi) == 0; }

// The screen back ends the services try, in order, when they first open
// the screen. The last one must always open: MemoryScreenBackEnd does.
std::span<const ScreenBackEnd* const> HostScreenBackEnds();

// The one function that runs when the process ends through the exit
// system call; setting it again replaces it. The screen device sets it
// when it opens, to give back what its back end took hold of.
using ExitHook = void (*)();
void SetExitHook(ExitHook hook);

// Fresh memory, readable and writable, of `bytes` bytes (a multiple of
// 4096), or null when none can be had; and giving it back. Both must be
// safe in a signal handler: the screen's byte queue grows in one.
void* HostMapPages(std::size_t bytes);
void HostUnmapPages(void* pages, std::size_t bytes);

// The time of day of the real-time clock, in UTC: microseconds since
// midnight.
std::uint64_t HostMicrosecondsOfDay();
// From now to the end of the run, `tick` every `microseconds`, in between
// whatever the run is doing, as the PC's timer interrupt comes: it does
// only what a signal handler may. A call it interrupts goes on.
void HostStartTimer(std::uint32_t microseconds, void (*tick)());

// The search of the host's files that both find-first services answer
// from: the first entry that matches `pattern` (a platform name, '\' or
// '/' separators) and the filter. An entry with the hidden, system or
// directory bit comes only when `mayHave` holds that bit, and it must
// carry every bit of `mustHave`. Answers 0 with the match filled in, or
// the platform's number: 18 when nothing matches (a missing file
// included), 3 when the directory part does not exist, 206 for a name too
// long for the host, ... `wildcards` tells whether the name part held '*'
// or '?' (HostNameMatches does the matching).
std::uint16_t HostFindFirstMatch(const char* pattern, std::uint8_t mayHave, std::uint8_t mustHave,
                                 HostFindMatch& match, bool& wildcards);
