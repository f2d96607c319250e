// SPDX-License-Identifier: MIT
// The test platform: the host's table with the system calls and the handle
// limit passed through the faults and the log first.
#include "platform/testing/fake_platform.h"

FakePlatformFaults FakeFaults;
FakePlatformLog FakeLog;

namespace {

// Each function the fake can change answers true when it answered the call
// itself, false when the host is to carry it out (perhaps changed).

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
    if (!Faked(registers)) HostPlatform.SystemCall(registers);
}

std::uint32_t FakeDosSetRelMaxFH(std::int32_t* requestedChange, std::uint32_t* currentMaximum)
{
    ++FakeLog.SetRelMaxFHCalls;
    FakeLog.LastSetRelMaxFHChange = *requestedChange;
    if (FakeFaults.OverrideSetRelMaxFH) {
        *currentMaximum = FakeFaults.SetRelMaxFHMaximum;
        return FakeFaults.SetRelMaxFHCode;
    }
    return HostPlatform.DosSetRelMaxFH(requestedChange, currentMaximum);
}

PlatformServices MakeFake()
{
    PlatformServices services = HostPlatform;
    services.SystemCall = FakeSystemCall;
    services.DosSetRelMaxFH = FakeDosSetRelMaxFH;
    return services;
}

} // namespace

const PlatformServices FakePlatform = MakeFake();

void InstallFakePlatform()
{
    FakeFaults = FakePlatformFaults{};
    FakeLog = FakePlatformLog{};
    Platform = &FakePlatform;
}

void RemoveFakePlatform()
{
    FakeFaults = FakePlatformFaults{};
    Platform = &HostPlatform;
}
