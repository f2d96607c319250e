// SPDX-License-Identifier: MIT
// The system-call entry of the 32-bit DOS program: the DOS functions go to
// interrupt 21h through the transfer buffer; the extender's functions are
// answered here, in the results the runtime's callers rely on. The open and
// the store are the DOS programs' shared ones (platform/dosbase/), whose
// DOS calls come back through DosInterrupt21.
#include "platform/dos32/dos32_platform.h"
#include "platform/dosbase/dos_data_area.h"
#include "platform/dosbase/dos_open.h"
#include "platform/dosbase/dos_store.h"

namespace {

constexpr std::uintptr_t SetTransferAddress = 0x1A00;

// DOS's find-first result: 43 bytes in the disk transfer area.
constexpr std::size_t FindResultBytes = 43;
alignas(4) std::uint8_t FindArea[64];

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
    case SystemFunction::EmxOpen: DosEmxOpen(registers); return;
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
