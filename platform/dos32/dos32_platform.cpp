// SPDX-License-Identifier: MIT
// The 32-bit DOS platform's table of entry points. The OS/2 services do not
// exist under DOS: the Dos and Dpmi personalities never call them, and each
// answers "invalid function" should anything try.
#include "platform/dos32/dos32_platform.h"

namespace {

constexpr std::uint16_t NoSuchService = PlatformError::InvalidFunction;

std::uint32_t NoDosSetRelMaxFH(std::int32_t*, std::uint32_t*) { return NoSuchService; }
std::uint32_t NoDosGetInfoBlocks(ThreadInfoBlock**, ProcessInfoBlock**) { return NoSuchService; }
std::uint32_t NoDosFindFirst(const char*, std::uint32_t*, std::uint32_t, void*, std::uint32_t, std::uint32_t*,
                             std::uint32_t)
{
    return NoSuchService;
}
std::uint32_t NoDosSleep(std::uint32_t) { return NoSuchService; }
std::uint16_t NoVioGetMode(VioModeInfo*, std::uint16_t) { return NoSuchService; }
std::uint16_t NoVioGetCurPos(std::uint16_t*, std::uint16_t*, std::uint16_t) { return NoSuchService; }
std::uint16_t NoVioSetCurPos(std::uint16_t, std::uint16_t, std::uint16_t) { return NoSuchService; }
std::uint16_t NoVioScrollUp(std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t,
                            const std::uint8_t*, std::uint16_t)
{
    return NoSuchService;
}
std::uint16_t NoVioWrtCharStrAtt(const char*, std::uint16_t, std::uint16_t, std::uint16_t, const std::uint8_t*,
                                 std::uint16_t)
{
    return NoSuchService;
}
std::uint16_t NoKbdCharIn(KeyInfo*, std::uint16_t, std::uint16_t) { return NoSuchService; }

// The code segment starts at the program's segment prefix and the image is
// linked at 0100h, its offset there: an EIP is already the ELF's address.
std::uintptr_t ImageLoadBase() { return 0; }

} // namespace

constinit const PlatformServices Dos32Platform = {
    .RegisterProgram = RegisterDos32Program,
    .SystemCall = Dos32SystemCall,
    .VideoInterrupt = BiosVideo,
    .KeyboardInterrupt = BiosKeyboard,
    .DosSetRelMaxFH = NoDosSetRelMaxFH,
    .DosGetInfoBlocks = NoDosGetInfoBlocks,
    .DosFindFirst = NoDosFindFirst,
    .DosSleep = NoDosSleep,
    .VioGetMode = NoVioGetMode,
    .VioGetCurPos = NoVioGetCurPos,
    .VioSetCurPos = NoVioSetCurPos,
    .VioScrollUp = NoVioScrollUp,
    .VioWrtCharStrAtt = NoVioWrtCharStrAtt,
    .KbdCharIn = NoKbdCharIn,
    .LoadBase = ImageLoadBase,
};

constinit const PlatformServices* Platform = &Dos32Platform;
