// SPDX-License-Identifier: MIT
#pragma once

#include "textio/short_string.h"

#include <cstdint>

inline constexpr ShortString CounterFileName = MakeShortString("countl.cfg");
// Ordinary, read-only and archived files; no hidden or system file, no directory.
inline constexpr std::uint16_t CounterSearchAttribute = 0x20;
inline constexpr ShortString CounterMessage = MakeShortString("Reloads counted: ");
inline constexpr std::int32_t CounterLowerBound = 0;
inline constexpr std::int32_t CounterUpperBound = 2000000000;
inline constexpr std::int32_t CounterFieldWidth = 0;
