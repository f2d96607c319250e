// SPDX-License-Identifier: MIT
// The system-call entry on DOS: the DOS functions pass through to
// interrupt 21h; the extender's functions are answered here, in the
// results the runtime's callers rely on. The open and the store are the
// DOS programs' shared ones (platform/dosbase/).
#include "platform/dosbase/dos_data_area.h"
#include "platform/dosbase/dos_open.h"
#include "platform/dosbase/dos_store.h"
#include "platform/realmode/dos_platform.h"

namespace {

// DOS function numbers in AH, beyond those the runtime itself asks for.
constexpr std::uintptr_t SetTransferAddress = 0x1A00;

// Find-first writes into the disk transfer area: the caller's result area
// becomes that area first.
void FindFirst(Registers& registers)
{
    Registers area;
    area.Eax = SetTransferAddress;
    area.Edx = registers.Esi;
    DosInterrupt21(area);
    Registers find;
    find.Eax = FunctionRegister(SystemFunction::FindFirst);
    find.Ecx = LowWord(registers.Ecx);
    find.Edx = registers.Edx;
    DosInterrupt21(find);
    registers.Eax = LowWord(find.Eax);
    registers.Carry = find.Carry;
}

// The BIOS data area, through the copy inside the program's segment: the
// mapping's address plus a physical address below 0500h lands in it.
void MapLowMemory(Registers& registers)
{
    registers.Eax = reinterpret_cast<std::uintptr_t>(BiosDataCopy) - BiosDataAreaStart;
}

void Exit(Registers& registers)
{
    RestoreTimerTick();
    DosInterrupt21(registers);
}

} // namespace

void DosSystemCall(Registers& registers)
{
    switch (FunctionAsked(registers.Eax)) {
    case SystemFunction::EmxOpen: DosEmxOpen(registers); return;
    case SystemFunction::WriteHandle: WriteStored(registers); return;
    case SystemFunction::CloseHandle: CloseStored(registers); return;
    case SystemFunction::FindFirst: FindFirst(registers); return;
    case SystemFunction::EmxFlags: registers.Ebx = 0; return; // neither OS/2 nor a DPMI host
    case SystemFunction::SetDataEnd: SetDataEnd(registers); return;
    case SystemFunction::GrowDataArea: GrowDataArea(registers); return;
    case SystemFunction::MapLowMemory: MapLowMemory(registers); return;
    case SystemFunction::Exit: Exit(registers); return;
    default: break;
    }
    // The other emx functions do not exist here.
    if (HighByte(registers.Eax) == 0x7F) {
        registers.Eax = EmxFailure;
        return;
    }
    DosInterrupt21(registers);
}
