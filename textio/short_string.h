// SPDX-License-Identifier: MIT
// Short strings: a length byte (0 to 255) followed by that many bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Only the first Length bytes of Text mean anything; the rest is left as
// it was, so that making a short string costs nothing beyond its text.
// ShortString{} is the empty string with every byte zero.
struct ShortString {
    std::uint8_t Length = 0;
    std::uint8_t Text[255];

    std::string_view View() const
    {
        return {reinterpret_cast<const char*>(Text), Length};
    }
};
static_assert(sizeof(ShortString) == 256);
static_assert(offsetof(ShortString, Text) == 1);

// A short string from a text of at most 255 bytes (longer texts are cut).
constexpr ShortString MakeShortString(std::string_view text)
{
    ShortString s{};
    const std::size_t n = text.size() < 255 ? text.size() : 255;
    s.Length = static_cast<std::uint8_t>(n);
    for (std::size_t i = 0; i < n; ++i) s.Text[i] = static_cast<std::uint8_t>(text[i]);
    return s;
}
