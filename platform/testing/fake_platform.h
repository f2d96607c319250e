// SPDX-License-Identifier: MIT
// A platform for tests: the services of the table installed before it, with
// faults that table cannot produce on demand. InstallFakePlatform puts it in
// front of whatever `Platform` points at (the implementation's table, as a
// rule); every service not faulted goes to that table unchanged.
#pragma once

#include "platform/platform.h"

#include <cstdint>

struct FakePlatformFaults {
    // WriteHandle writes at most this many bytes per call (a short write);
    // negative: no limit.
    std::int64_t WriteLimit = -1;
    // DeviceInformation fails (carry set, 6).
    bool FailDeviceQuery = false;
    // DeviceInformation answers "character device" for every handle.
    bool EveryHandleIsDevice = false;
    // SetDataEnd answers -1.
    bool FailSetDataEnd = false;
    // GrowDataArea answers -1.
    bool FailGrowDataArea = false;
    // EmxFlags answers these flags instead of the build's.
    bool OverrideEmxFlags = false;
    std::uint16_t EmxFlags = 0;
    // DosSetRelMaxFH answers this code and maximum without asking the table beneath.
    bool OverrideSetRelMaxFH = false;
    std::uint32_t SetRelMaxFHCode = 0;
    std::uint32_t SetRelMaxFHMaximum = 0;
    // SetHandleCount fails with this number (0: the table beneath answers).
    std::uint16_t SetHandleCountError = 0;
    // The next this many opens (EmxOpen) fail with OpenError.
    int FailOpens = 0;
    std::uint16_t OpenError = 0;
};

// What the fake saw, for tests that count calls.
struct FakePlatformLog {
    int Opens = 0;
    int Writes = 0;
    int Closes = 0;
    int SetHandleCounts = 0;
    std::uint32_t LastSetHandleCount = 0;
    int SetRelMaxFHCalls = 0;
    std::int32_t LastSetRelMaxFHChange = 0;
    std::uint32_t LastWriteCount = 0;
};

extern FakePlatformFaults FakeFaults;
extern FakePlatformLog FakeLog;
extern const PlatformServices FakePlatform;

// Installs the fake with no faults and an empty log, in front of the table
// `Platform` points at; installed again, it stays in front of that same one.
void InstallFakePlatform();
// Puts the table the fake was installed in front of back.
void RemoveFakePlatform();
