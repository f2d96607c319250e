// SPDX-License-Identifier: MIT
// Function 4Eh: find first. EDX: NUL-terminated pattern, CX: attribute
// (may-have bits in CL), ESI: the 286-byte result area. On success the area
// holds the attribute at offset 21, the time and date words at 22, the size
// at 26 and the name as NUL-terminated text at 30.
#include "platform/emulation/dos_answers.h"
#include "platform/emulation/find/find_match.h"
#include "platform/emulation/find/find_services.h"
#include "platform/emulation/host_supplies.h"

#include <cstring>

namespace {

constexpr std::size_t StateSize = 21;
constexpr std::size_t AttributeOffset = 21;
constexpr std::size_t TimeOffset = 22;
constexpr std::size_t SizeOffset = 26;
constexpr std::size_t NameOffset = 30;
constexpr std::size_t NameField = 256;

} // namespace

void HostFindFirst(Registers& registers)
{
    const char* pattern = reinterpret_cast<const char*>(registers.Edx);
    auto* area = reinterpret_cast<std::uint8_t*>(registers.Esi);
    if (pattern == nullptr || area == nullptr) return FailWith(registers, PlatformError::InvalidParameter);

    HostFindMatch match;
    bool wildcards = false;
    const std::uint16_t error = HostFindFirstMatch(pattern, LowByte(registers.Ecx), 0, match, wildcards);
    // DOS answers "file not found" for a plain name and "no more files" for
    // a pattern that matched nothing.
    if (error == PlatformError::NoMoreFiles && !wildcards) return FailWith(registers, PlatformError::FileNotFound);
    if (error != 0) return FailWith(registers, error);

    // There is no find-next on this host, so the state keeps only the
    // attribute mask the search was started with.
    std::memset(area, 0, StateSize);
    area[0] = LowByte(registers.Ecx);
    area[AttributeOffset] = match.Attribute;
    PutLittle16(area + TimeOffset, match.WriteTime);
    PutLittle16(area + TimeOffset + 2, match.WriteDate);
    PutLittle32(area + SizeOffset, match.Size);
    std::memset(area + NameOffset, 0, NameField);
    std::memcpy(area + NameOffset, match.Name, match.NameLength);
    Succeed(registers, 0);
}
