// SPDX-License-Identifier: MIT
// The host's table of platform entry points.
#include "platform/linux/host/host_internal.h"
#include "platform/emulation/services/screen_services.h"

const PlatformServices HostPlatform = {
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

const PlatformServices* Platform = &HostPlatform;
