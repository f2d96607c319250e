// SPDX-License-Identifier: MIT
// The system-call entry of the 32-bit DOS program: the DOS functions go to
// interrupt 21h through the transfer buffer; the extender's functions are
// answered here, in the results the runtime's callers rely on. An open that
// would empty the file is a store (platform/realmode/dos_store.cpp, whose
// DOS calls come back through DosInterrupt21).
#include "platform/dos32/dos32_platform.h"

// The store of a file opened for writing, shared with the real-mode
// program: it names DOS's functions only, with flat addresses.
void OpenStore(Registers& registers, std::uintptr_t mode, bool createIfMissing);
void WriteStored(Registers& registers);
void CloseStored(Registers& registers);

namespace {

constexpr std::uintptr_t SetTransferAddress = 0x1A00;
constexpr std::uintptr_t ExtendedOpen = 0x6C00;

constexpr std::uint16_t FailIfMissing = 0x00;
constexpr std::uint16_t CreateIfMissing = 0x10;
constexpr std::uint16_t OpenIfExists = 0x01;

// DOS's find-first result: 43 bytes in the disk transfer area.
constexpr std::size_t FindResultBytes = 43;
alignas(4) std::uint8_t FindArea[64];

void Open(Registers& registers)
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

// Find-first writes into the disk transfer area, which must lie where DOS
// can reach it: a low one of the program's, copied to the caller's after.
void FindFirst(Registers& registers)
{
    Registers area;
    area.Eax = SetTransferAddress;
    area.Edx = RealOffset(FindArea);
    RealModeInterrupt(area, 0x21);
    Registers find;
    find.Eax = FunctionRegister(SystemFunction::FindFirst);
    find.Ecx = LowWord(registers.Ecx);
    find.Edx = registers.Edx;
    DosInterrupt21(find);
    registers.Eax = LowWord(find.Eax);
    registers.Carry = find.Carry;
    if (find.Carry) return;
    auto* result = reinterpret_cast<std::uint8_t*>(registers.Esi);
    for (std::size_t i = 0; i < FindResultBytes; ++i) result[i] = FindArea[i];
}

void MapLowMemory(Registers& registers) { registers.Eax = LowMemoryMapping(); }

} // namespace

void Dos32SystemCall(Registers& registers)
{
    switch (FunctionAsked(registers.Eax)) {
    case SystemFunction::EmxOpen: Open(registers); return;
    case SystemFunction::WriteHandle: WriteStored(registers); return;
    case SystemFunction::CloseHandle: CloseStored(registers); return;
    case SystemFunction::FindFirst: FindFirst(registers); return;
    // Not OS/2; the DPMI bit where a host runs the program, so that the
    // runtime takes the Dpmi personality (no delay calibration).
    case SystemFunction::EmxFlags: registers.Ebx = HostIsDpmi != 0 ? EmxFlagDpmi : 0; return;
    case SystemFunction::SetDataEnd: SetDataEnd(registers); return;
    case SystemFunction::GrowDataArea: GrowDataArea(registers); return;
    case SystemFunction::MapLowMemory: MapLowMemory(registers); return;
    default: break;
    }
    // The other emx functions do not exist here.
    if (HighByte(registers.Eax) == 0x7F) {
        registers.Eax = EmxFailure;
        return;
    }
    DosInterrupt21(registers);
}
