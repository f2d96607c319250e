// SPDX-License-Identifier: MIT
// Code page 437 glyphs as UTF-8, for showing screen bytes on a terminal
// and for reading typed characters back as screen bytes.
#pragma once

#include <cstddef>
#include <cstdint>

// The longest UTF-8 form of a glyph.
constexpr std::size_t GlyphBytesMax = 3;

std::uint32_t GlyphCodePoint(std::uint8_t byte);
// Writes the glyph of `byte` as UTF-8 to `out` (room for GlyphBytesMax);
// answers the number of bytes written.
std::size_t EncodeGlyph(std::uint8_t byte, char* out);
// The byte whose glyph is `point`, or -1 when the code page has none.
int ByteOfCodePoint(std::uint32_t point);
