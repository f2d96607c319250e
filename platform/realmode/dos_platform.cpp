// SPDX-License-Identifier: MIT
// The real-mode DOS program's table of entry points (dos_services.h: the
// OS/2 services answer "invalid function").
#include "platform/dosbase/dos_services.h"
#include "platform/realmode/dos_platform.h"

constinit const PlatformServices DosPlatform =
    DosPlatformServices(RegisterDosProgram, DosSystemCall, BiosInterrupt10, BiosInterrupt16);

constinit const PlatformServices* Platform = &DosPlatform;
