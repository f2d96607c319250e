// SPDX-License-Identifier: MIT
// The store of a file opened for writing (dos_store.cpp), on DOS's own
// functions alone: the open with the open-mode byte (access and sharing),
// and the writes and the close of its handle; other handles pass through.
#pragma once

#include "platform/dosbase/dos_supplies.h"
#include "platform/platform.h"

#include <cstdint>

void OpenStore(Registers& registers, std::uintptr_t mode, bool createIfMissing);
void WriteStored(Registers& registers);
void CloseStored(Registers& registers);
