// SPDX-License-Identifier: MIT
#include "textio/blocks.h"
#include "textio/formatted_io.h"

namespace {

// "00" to "99": two digits per division.
constexpr char DigitPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                              "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                              "8081828384858687888990919293949596979899";

std::uint32_t DigitCount(std::uint32_t magnitude)
{
    std::uint32_t count = 1;
    for (std::uint32_t bound = 10; count < 10 && magnitude >= bound; bound *= 10) ++count;
    return count;
}

} // namespace

// The digits are put straight into the result's own text, most significant
// first, after the sign: no buffer and no copy beyond the result itself.
ShortString FormatDecimal(std::int32_t value)
{
    static constexpr ShortString smallest = MakeShortString("-2147483648");
    ShortString text;
    // The one value whose magnitude has no positive 32-bit counterpart.
    if (value == INT32_MIN) {
        CopyText(255, smallest, text);
        return text;
    }
    std::uint32_t magnitude = static_cast<std::uint32_t>(value < 0 ? -value : value);
    const std::uint32_t sign = value < 0 ? 1 : 0;
    const std::uint32_t length = sign + DigitCount(magnitude);
    if (sign != 0) text.Text[0] = '-';
    std::uint32_t end = length;
    while (magnitude >= 100) {
        const std::uint32_t pair = (magnitude % 100) * 2;
        magnitude /= 100;
        text.Text[--end] = static_cast<std::uint8_t>(DigitPairs[pair + 1]);
        text.Text[--end] = static_cast<std::uint8_t>(DigitPairs[pair]);
    }
    if (magnitude >= 10) {
        text.Text[--end] = static_cast<std::uint8_t>(DigitPairs[magnitude * 2 + 1]);
        text.Text[--end] = static_cast<std::uint8_t>(DigitPairs[magnitude * 2]);
    } else {
        text.Text[--end] = static_cast<std::uint8_t>('0' + magnitude);
    }
    text.Length = static_cast<std::uint8_t>(length);
    return text;
}
