// SPDX-License-Identifier: MIT
// What a DOS implementation supplies the pieces both DOS programs share
// (this folder): interrupt 21h with the record's registers, flat
// addresses in DX, SI and DI as the program sees them. The real-mode
// program raises it in its own segment (platform/realmode/dos_interrupts.S),
// the 32-bit one drops to real mode through its transfer buffer
// (platform/dos32/dos32_transfer.cpp).
#pragma once

#include "platform/platform.h"

extern "C" void DosInterrupt21(Registers& registers);
