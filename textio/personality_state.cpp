// SPDX-License-Identifier: MIT
#include "textio/personality.h"

PlatformKind PlatformMode = PlatformKind::Dos;
const PersonalityOperations* Personality = nullptr;
std::uintptr_t LowMemoryAddress = 0;
