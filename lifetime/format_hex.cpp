// SPDX-License-Identifier: MIT
#include "lifetime/stops.h"
#include "textio/blocks.h"

// Turns values into fixed-width uppercase hexadecimal text, zero-padded or cut to the lowest
// digits, for the error report and stack dump.
ShortString FormatHex(std::uint32_t value, std::uint32_t digits)
{
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    ShortString text;
    const std::uint32_t count = digits < 255 ? digits : 255;
    text.Length = static_cast<std::uint8_t>(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t shift = 4 * (count - 1 - i);
        // Shifting a 32-bit value by 32 or more is undefined, so positions above the lowest eight
        // digits get '0'.
        text.Text[i] = static_cast<std::uint8_t>(shift < 32 ? hexDigits[(value >> shift) & 0xF] : '0');
    }
    return text;
}

ShortString FormatCodeAddress(CodeLocation location)
{
    static constexpr ShortString prefix = MakeShortString("  0x");
    ShortString text;
    CopyText(255, prefix, text);
    JoinText(text, FormatHex(location, 8));
    return text;
}
