// SPDX-License-Identifier: MIT
// The test platform: the table installed before it, with the system calls
// and the handle limit passed through the faults and the log first, and
// every other service handed on as it is.
#include "platform/testing/fake_platform.h"

FakePlatformFaults FakeFaults;
FakePlatformLog FakeLog;

namespace {

// The table the fake was installed in front of; none while it is not.
const PlatformServices* Beneath = nullptr;

// Each function the fake can change answers true when it answered the call
// itself, false when the table beneath is to carry it out (perhaps changed).

void FailWith(Registers& registers, std::uint16_t number)
{
    registers.Carry = true;
    registers.Eax = number;
}

bool FakeOpen(Registers& registers)
{
    ++FakeLog.Opens;
    if (FakeFaults.FailOpens == 0) return false;
    --FakeFaults.FailOpens;
    registers.Carry = true;
    registers.Eax = EmxFailure;
    registers.Ecx = FakeFaults.OpenError;
    return true;
}

bool FakeEmxFlags(Registers& registers)
{
    if (!FakeFaults.OverrideEmxFlags) return false;
    registers.Ebx = FakeFaults.EmxFlags;
    registers.Carry = false;
    return true;
}

// The data area's functions fail without the carry, as the host's do.
bool FakeDataArea(Registers& registers, bool fail)
{
    if (fail) registers.Eax = EmxFailure;
    return fail;
}

bool FakeDeviceQuery(Registers& registers)
{
    if (FakeFaults.FailDeviceQuery) {
        FailWith(registers, PlatformError::InvalidHandle);
        return true;
    }
    if (!FakeFaults.EveryHandleIsDevice) return false;
    registers.Carry = false;
    registers.Edx = 0x80;
    return true;
}

// A write limit makes every longer write a shorter one.
bool FakeWrite(Registers& registers)
{
    ++FakeLog.Writes;
    FakeLog.LastWriteCount = static_cast<std::uint32_t>(registers.Ecx);
    if (FakeFaults.WriteLimit >= 0 && registers.Ecx > static_cast<std::uint64_t>(FakeFaults.WriteLimit)) {
        registers.Ecx = static_cast<std::uintptr_t>(FakeFaults.WriteLimit);
    }
    return false;
}

bool FakeSetHandleCount(Registers& registers)
{
    ++FakeLog.SetHandleCounts;
    FakeLog.LastSetHandleCount = static_cast<std::uint32_t>(registers.Ebx);
    if (FakeFaults.SetHandleCountError == 0) return false;
    FailWith(registers, FakeFaults.SetHandleCountError);
    return true;
}

bool Faked(Registers& registers)
{
    switch (FunctionAsked(registers.Eax)) {
    case SystemFunction::EmxOpen: return FakeOpen(registers);
    case SystemFunction::EmxFlags: return FakeEmxFlags(registers);
    case SystemFunction::SetDataEnd: return FakeDataArea(registers, FakeFaults.FailSetDataEnd);
    case SystemFunction::GrowDataArea: return FakeDataArea(registers, FakeFaults.FailGrowDataArea);
    case SystemFunction::DeviceInformation: return FakeDeviceQuery(registers);
    case SystemFunction::CloseHandle:
        ++FakeLog.Closes;
        return false;
    case SystemFunction::WriteHandle: return FakeWrite(registers);
    case SystemFunction::SetHandleCount: return FakeSetHandleCount(registers);
    default: return false;
    }
}

void FakeSystemCall(Registers& registers)
{
    if (!Faked(registers)) Beneath->SystemCall(registers);
}

std::uint32_t FakeDosSetRelMaxFH(std::int32_t* requestedChange, std::uint32_t* currentMaximum)
{
    ++FakeLog.SetRelMaxFHCalls;
    FakeLog.LastSetRelMaxFHChange = *requestedChange;
    if (FakeFaults.OverrideSetRelMaxFH) {
        *currentMaximum = FakeFaults.SetRelMaxFHMaximum;
        return FakeFaults.SetRelMaxFHCode;
    }
    return Beneath->DosSetRelMaxFH(requestedChange, currentMaximum);
}

// The services the fake leaves alone, handed on to the table beneath as it
// is at the time of the call.

void PassRegisterProgram(MemoryLayoutTable* layout) { Beneath->RegisterProgram(layout); }
void PassVideoInterrupt(Registers& registers) { Beneath->VideoInterrupt(registers); }
void PassKeyboardInterrupt(Registers& registers) { Beneath->KeyboardInterrupt(registers); }
std::uint32_t PassDosGetInfoBlocks(ThreadInfoBlock** thread, ProcessInfoBlock** process)
{
    return Beneath->DosGetInfoBlocks(thread, process);
}
std::uint32_t PassDosFindFirst(const char* pattern, std::uint32_t* handle, std::uint32_t attribute, void* buffer,
                               std::uint32_t bufferSize, std::uint32_t* count, std::uint32_t infoLevel)
{
    return Beneath->DosFindFirst(pattern, handle, attribute, buffer, bufferSize, count, infoLevel);
}
std::uint32_t PassDosSleep(std::uint32_t milliseconds) { return Beneath->DosSleep(milliseconds); }
std::uint16_t PassVioGetMode(VioModeInfo* mode, std::uint16_t vio) { return Beneath->VioGetMode(mode, vio); }
std::uint16_t PassVioGetCurPos(std::uint16_t* row, std::uint16_t* column, std::uint16_t vio)
{
    return Beneath->VioGetCurPos(row, column, vio);
}
std::uint16_t PassVioSetCurPos(std::uint16_t row, std::uint16_t column, std::uint16_t vio)
{
    return Beneath->VioSetCurPos(row, column, vio);
}
std::uint16_t PassVioScrollUp(std::uint16_t top, std::uint16_t left, std::uint16_t bottom, std::uint16_t right,
                              std::uint16_t lines, const std::uint8_t* cell, std::uint16_t vio)
{
    return Beneath->VioScrollUp(top, left, bottom, right, lines, cell, vio);
}
std::uint16_t PassVioWrtCharStrAtt(const char* text, std::uint16_t length, std::uint16_t row, std::uint16_t column,
                                   const std::uint8_t* attribute, std::uint16_t vio)
{
    return Beneath->VioWrtCharStrAtt(text, length, row, column, attribute, vio);
}
std::uint16_t PassKbdCharIn(KeyInfo* key, std::uint16_t wait, std::uint16_t kbd)
{
    return Beneath->KbdCharIn(key, wait, kbd);
}
std::uintptr_t PassLoadBase() { return Beneath->LoadBase(); }

} // namespace

constinit const PlatformServices FakePlatform = {
    .RegisterProgram = PassRegisterProgram,
    .SystemCall = FakeSystemCall,
    .VideoInterrupt = PassVideoInterrupt,
    .KeyboardInterrupt = PassKeyboardInterrupt,
    .DosSetRelMaxFH = FakeDosSetRelMaxFH,
    .DosGetInfoBlocks = PassDosGetInfoBlocks,
    .DosFindFirst = PassDosFindFirst,
    .DosSleep = PassDosSleep,
    .VioGetMode = PassVioGetMode,
    .VioGetCurPos = PassVioGetCurPos,
    .VioSetCurPos = PassVioSetCurPos,
    .VioScrollUp = PassVioScrollUp,
    .VioWrtCharStrAtt = PassVioWrtCharStrAtt,
    .KbdCharIn = PassKbdCharIn,
    .LoadBase = PassLoadBase,
};

void InstallFakePlatform()
{
    FakeFaults = FakePlatformFaults{};
    FakeLog = FakePlatformLog{};
    if (Platform != &FakePlatform) Beneath = Platform;
    Platform = &FakePlatform;
}

// Removed when it is not installed, the fake leaves `Platform` alone.
void RemoveFakePlatform()
{
    FakeFaults = FakePlatformFaults{};
    if (Beneath == nullptr) return;
    Platform = Beneath;
    Beneath = nullptr;
}
