// SPDX-License-Identifier: MIT
#include "platform/testing/fake_platform.h"

FakePlatformFaults FakeFaults;
FakePlatformLog FakeLog;

namespace {

void FakeSystemCall(Registers& registers)
{
    switch (FunctionAsked(registers.Eax)) {
    case SystemFunction::EmxOpen:
        ++FakeLog.Opens;
        if (FakeFaults.FailOpens > 0) {
            --FakeFaults.FailOpens;
            registers.Carry = true;
            registers.Eax = EmxFailure;
            registers.Ecx = FakeFaults.OpenError;
            return;
        }
        break;
    case SystemFunction::EmxFlags:
        if (FakeFaults.OverrideEmxFlags) {
            registers.Ebx = FakeFaults.EmxFlags;
            registers.Carry = false;
            return;
        }
        break;
    case SystemFunction::SetDataEnd:
        if (FakeFaults.FailSetDataEnd) {
            registers.Eax = EmxFailure;
            return;
        }
        break;
    case SystemFunction::GrowDataArea:
        if (FakeFaults.FailGrowDataArea) {
            registers.Eax = EmxFailure;
            return;
        }
        break;
    case SystemFunction::DeviceInformation:
        ++FakeLog.DeviceQueries;
        if (FakeFaults.FailDeviceQuery) {
            registers.Carry = true;
            registers.Eax = PlatformError::InvalidHandle;
            return;
        }
        if (FakeFaults.EveryHandleIsDevice) {
            registers.Carry = false;
            registers.Edx = 0x80;
            return;
        }
        break;
    case SystemFunction::CloseHandle: ++FakeLog.Closes; break;
    case SystemFunction::ReadHandle:
        ++FakeLog.Reads;
        FakeLog.LastReadCount = static_cast<std::uint32_t>(registers.Ecx);
        break;
    case SystemFunction::WriteHandle:
        ++FakeLog.Writes;
        FakeLog.LastWriteCount = static_cast<std::uint32_t>(registers.Ecx);
        if (FakeFaults.WriteLimit >= 0 && registers.Ecx > static_cast<std::uint64_t>(FakeFaults.WriteLimit)) {
            registers.Ecx = static_cast<std::uintptr_t>(FakeFaults.WriteLimit);
        }
        break;
    case SystemFunction::SetHandleCount:
        ++FakeLog.SetHandleCounts;
        FakeLog.LastSetHandleCount = static_cast<std::uint32_t>(registers.Ebx);
        if (FakeFaults.SetHandleCountError != 0) {
            registers.Carry = true;
            registers.Eax = FakeFaults.SetHandleCountError;
            return;
        }
        break;
    default: break;
    }
    HostPlatform.SystemCall(registers);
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
