// SPDX-License-Identifier: MIT
// The host's table of platform entry points, the one `Platform` starts at.
// Nothing else names it: code that wraps it (the test double) takes it from
// `Platform`.
#include "platform/linux/host/host_internal.h"
#include "platform/emulation/services/screen_services.h"

namespace {

constinit const PlatformServices HostPlatform = {
    .RegisterProgram = HostRegisterProgram,
    .SystemCall = HostSystemCall,
    .VideoInterrupt = HostVideoInterrupt,
    .KeyboardInterrupt = HostKeyboardInterrupt,
    .DosSetRelMaxFH = HostDosSetRelMaxFH,
    .DosGetInfoBlocks = HostDosGetInfoBlocks,
    .DosFindFirst = HostDosFindFirst,
    .DosSleep = HostDosSleep,
    .VioGetMode = HostVioGetMode,
    .VioGetCurPos = HostVioGetCurPos,
    .VioSetCurPos = HostVioSetCurPos,
    .VioScrollUp = HostVioScrollUp,
    .VioWrtCharStrAtt = HostVioWrtCharStrAtt,
    .KbdCharIn = HostKbdCharIn,
    .LoadBase = HostLoadBase,
};

} // namespace

const PlatformServices* Platform = &HostPlatform;
