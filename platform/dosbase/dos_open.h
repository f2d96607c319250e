// SPDX-License-Identifier: MIT
// The emx open function on DOS (dos_open.cpp).
#pragma once

#include "platform/platform.h"

// The emx open, answered with DOS's extended open: the handle in EAX, or
// -1 with the error number in ECX. An open that would empty the file is a
// store (dos_store.h).
void DosEmxOpen(Registers& registers);
