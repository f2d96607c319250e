// SPDX-License-Identifier: MIT
// The console's state: module globals, zero at load.
#include "console/console_internal.h"

std::uint8_t CurrentAttribute;
std::uint16_t ScreenColumns;
std::uint16_t ScreenRows;
std::uint16_t ScreenMode;
std::uint16_t WindowTopLeft;
std::uint16_t WindowBottomRight;
std::int32_t LoopsPerMillisecond;
std::uint8_t PendingScanCode;
const ConsoleOperations* ConsolePersonality = nullptr;
