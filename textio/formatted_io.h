// SPDX-License-Identifier: MIT
// Formatted reading and writing on text channels: the system's one text
// format for integers and its line-end rules.
#pragma once

#include "textio/short_string.h"
#include "textio/text_channel.h"

#include <cstdint>

// Error numbers of the formatted operations.
namespace TextError {
constexpr std::uint16_t IncompleteWrite = 101;
constexpr std::uint16_t NotServiceable = 102;
constexpr std::uint16_t NotOpen = 103;
constexpr std::uint16_t NotOpenForInput = 104;
constexpr std::uint16_t NotOpenForOutput = 105;
constexpr std::uint16_t InvalidNumber = 106;
} // namespace TextError

void WriteText(TextChannel& channel, const ShortString& text, std::int32_t width);
void WriteInteger(TextChannel& channel, std::int32_t value, std::int32_t width);
void WriteLineEnd(TextChannel& channel);
std::int32_t ReadInteger(TextChannel& channel);
void SkipRestOfLine(TextChannel& channel);

ShortString FormatDecimal(std::int32_t value);

struct Conversion {
    std::int32_t Value;
    std::uint32_t ErrorPosition; // 0 on success, else the 1-based position where it stopped
};
Conversion TextToInteger(const ShortString& text, std::uint32_t size);

