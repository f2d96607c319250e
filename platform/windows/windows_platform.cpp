// SPDX-License-Identifier: MIT
// The Windows implementation's table of platform entry points, the one
// `Platform` starts at: the system call and the process facts of its own,
// the screen, keyboard and find services of the emulation over the console
// and the files of Windows.
#include "platform/emulation/services/screen_services.h"
#include "platform/windows/windows_internal.h"

namespace {

constinit const PlatformServices WindowsPlatform = {
    .RegisterProgram = WindowsRegisterProgram,
    .SystemCall = WindowsSystemCall,
    .VideoInterrupt = HostVideoInterrupt,
    .KeyboardInterrupt = HostKeyboardInterrupt,
    .DosSetRelMaxFH = WindowsDosSetRelMaxFH,
    .DosGetInfoBlocks = WindowsDosGetInfoBlocks,
    .DosFindFirst = HostDosFindFirst,
    .DosSleep = WindowsDosSleep,
    .VioGetMode = HostVioGetMode,
    .VioGetCurPos = HostVioGetCurPos,
    .VioSetCurPos = HostVioSetCurPos,
    .VioScrollUp = HostVioScrollUp,
    .VioWrtCharStrAtt = HostVioWrtCharStrAtt,
    .KbdCharIn = HostKbdCharIn,
    .LoadBase = WindowsLoadBase,
};

} // namespace

const PlatformServices* Platform = &WindowsPlatform;
