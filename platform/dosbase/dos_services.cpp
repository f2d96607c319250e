// SPDX-License-Identifier: MIT
// The OS/2 services under DOS, where they do not exist, and the load base.
#include "platform/dosbase/dos_services.h"

namespace DosNoService {

namespace {
// One 16-bit constant serves both return widths: the Dos entries widen it to 32 bits with its
// value unchanged.
constexpr std::uint16_t NoSuchService = PlatformError::InvalidFunction;
} // namespace

std::uint32_t DosSetRelMaxFH(std::int32_t*, std::uint32_t*) { return NoSuchService; }
std::uint32_t DosGetInfoBlocks(ThreadInfoBlock**, ProcessInfoBlock**) { return NoSuchService; }
// Handle and count stay as the caller set them: FindFirstOs2 would store back its 0xFFFFFFFF and
// take the error from the result alone, since its count is still 1.
std::uint32_t DosFindFirst(const char*, std::uint32_t*, std::uint32_t, void*, std::uint32_t, std::uint32_t*,
                           std::uint32_t)
{
    return NoSuchService;
}
// Returns at once, without waiting.
std::uint32_t DosSleep(std::uint32_t) { return NoSuchService; }
// The mode record is not written, so only the result tells the caller that it holds nothing new.
std::uint16_t VioGetMode(VioModeInfo*, std::uint16_t) { return NoSuchService; }
std::uint16_t VioGetCurPos(std::uint16_t*, std::uint16_t*, std::uint16_t) { return NoSuchService; }
std::uint16_t VioSetCurPos(std::uint16_t, std::uint16_t, std::uint16_t) { return NoSuchService; }
std::uint16_t VioScrollUp(std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t,
                          const std::uint8_t*, std::uint16_t)
{
    return NoSuchService;
}
std::uint16_t VioWrtCharStrAtt(const char*, std::uint16_t, std::uint16_t, std::uint16_t, const std::uint8_t*,
                               std::uint16_t)
{
    return NoSuchService;
}
// Neither waits for a key nor fills the record.
std::uint16_t KbdCharIn(KeyInfo*, std::uint16_t, std::uint16_t) { return NoSuchService; }
// Here 0 is a real answer, not an error number.
std::uintptr_t LoadBase() { return 0; }

} // namespace DosNoService
