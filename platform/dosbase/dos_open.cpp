// SPDX-License-Identifier: MIT
// The emx open on DOS: access and sharing go into the open-mode byte
// unchanged (the same bits in both), a new file gets no attributes.
#include "platform/dosbase/dos_open.h"
#include "platform/dosbase/dos_store.h"

namespace {

constexpr std::uintptr_t ExtendedOpen = 0x6C00;

// Actions of the extended open (DX): what to do when the file exists (low
// nibble) and when it does not (high nibble).
constexpr std::uint16_t FailIfMissing = 0x00;
constexpr std::uint16_t CreateIfMissing = 0x10;
constexpr std::uint16_t OpenIfExists = 0x01;

} // namespace

void DosEmxOpen(Registers& registers)
{
    const auto flags = static_cast<std::uint32_t>(registers.Ecx);
    const std::uintptr_t mode = flags & (OpenAccessMask | OpenShareMask);
    if ((flags & OpenTruncate) != 0) {
        OpenStore(registers, mode, (flags & OpenCreateIfMissing) != 0);
        return;
    }
    Registers dos;
    dos.Eax = ExtendedOpen;
    dos.Ebx = mode;
    dos.Ecx = 0;
    dos.Edx = ((flags & OpenCreateIfMissing) != 0 ? CreateIfMissing : FailIfMissing) | OpenIfExists;
    dos.Esi = registers.Edx;
    DosInterrupt21(dos);
    if (dos.Carry) {
        registers.Eax = EmxFailure;
        registers.Ecx = LowWord(dos.Eax);
        return;
    }
    registers.Eax = LowWord(dos.Eax);
}
