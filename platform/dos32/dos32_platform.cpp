// SPDX-License-Identifier: MIT
// The 32-bit DOS program's table of entry points (dos_services.h: the OS/2
// services answer "invalid function").
#include "platform/dos32/dos32_platform.h"
#include "platform/dosbase/dos_services.h"

// The code segment starts at the program's segment prefix and the image is
// linked at 0100h, its offset there: an EIP is already the ELF's address.
constinit const PlatformServices Dos32Platform =
    DosPlatformServices(RegisterDos32Program, Dos32SystemCall, BiosVideo, BiosKeyboard);

constinit const PlatformServices* Platform = &Dos32Platform;
