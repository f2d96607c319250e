// SPDX-License-Identifier: MIT
// Byte-block and short-string routines shared by the runtime.
#pragma once

#include "textio/short_string.h"

#include <cstdint>

// Copies count bytes; correct for overlapping ranges.
void CopyBlock(const void* source, void* destination, std::uint32_t count);
// Sets count bytes to value.
void FillBlock(void* destination, std::uint32_t count, std::uint8_t value);
// destination := the first min(source length, maximum) characters of source.
void CopyText(std::uint32_t maximum, const ShortString& source, ShortString& destination);
// Appends source to destination, keeping the total within 255 characters.
void JoinText(ShortString& destination, const ShortString& source);
