// SPDX-License-Identifier: MIT
// The table of entry points of a program on DOS (dos_services.cpp): its own
// registration, system-call entry and BIOS interrupts, and for the OS/2
// services, which do not exist under DOS, entries that answer "invalid
// function" should anything call them (the Dos and Dpmi personalities do
// not). A DOS program's image is linked at the offset it runs at, so its
// load base is 0: a return point is already the address in its ELF image.
#pragma once

#include "platform/platform.h"

#include <cstdint>

namespace DosNoService {
std::uint32_t DosSetRelMaxFH(std::int32_t*, std::uint32_t*);
std::uint32_t DosGetInfoBlocks(ThreadInfoBlock**, ProcessInfoBlock**);
std::uint32_t DosFindFirst(const char*, std::uint32_t*, std::uint32_t, void*, std::uint32_t, std::uint32_t*,
                           std::uint32_t);
std::uint32_t DosSleep(std::uint32_t);
std::uint16_t VioGetMode(VioModeInfo*, std::uint16_t);
std::uint16_t VioGetCurPos(std::uint16_t*, std::uint16_t*, std::uint16_t);
std::uint16_t VioSetCurPos(std::uint16_t, std::uint16_t, std::uint16_t);
std::uint16_t VioScrollUp(std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t,
                          const std::uint8_t*, std::uint16_t);
std::uint16_t VioWrtCharStrAtt(const char*, std::uint16_t, std::uint16_t, std::uint16_t, const std::uint8_t*,
                               std::uint16_t);
std::uint16_t KbdCharIn(KeyInfo*, std::uint16_t, std::uint16_t);
std::uintptr_t LoadBase();
} // namespace DosNoService

constexpr PlatformServices DosPlatformServices(void (*registerProgram)(MemoryLayoutTable*),
                                               void (*systemCall)(Registers&), void (*video)(Registers&),
                                               void (*keyboard)(Registers&))
{
    return {
        .RegisterProgram = registerProgram,
        .SystemCall = systemCall,
        .VideoInterrupt = video,
        .KeyboardInterrupt = keyboard,
        .DosSetRelMaxFH = DosNoService::DosSetRelMaxFH,
        .DosGetInfoBlocks = DosNoService::DosGetInfoBlocks,
        .DosFindFirst = DosNoService::DosFindFirst,
        .DosSleep = DosNoService::DosSleep,
        .VioGetMode = DosNoService::VioGetMode,
        .VioGetCurPos = DosNoService::VioGetCurPos,
        .VioSetCurPos = DosNoService::VioSetCurPos,
        .VioScrollUp = DosNoService::VioScrollUp,
        .VioWrtCharStrAtt = DosNoService::VioWrtCharStrAtt,
        .KbdCharIn = DosNoService::KbdCharIn,
        .LoadBase = DosNoService::LoadBase,
    };
}
