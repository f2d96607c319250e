// SPDX-License-Identifier: MIT
#include "textio/personality.h"
#include "textio/text_channel.h"

// Holds the defaults before start-up; PlatformClose needs TextPersonality set first.
PlatformKind PlatformMode = PlatformKind::Dos;
std::uintptr_t LowMemoryAddress = 0;
const TextOperations* TextPersonality = nullptr;
