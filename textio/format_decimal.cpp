#include "textio/blocks.h"
#include "textio/formatted_io.h"

ShortString FormatDecimal(std::int32_t value)
{
    static constexpr ShortString smallest = MakeShortString("-2147483648");
    ShortString text;
    // The one value whose magnitude has no positive 32-bit counterpart.
    if (value == INT32_MIN) {
        CopyText(255, smallest, text);
        return text;
    }
    std::uint8_t scratch[12];
    std::uint32_t magnitude = static_cast<std::uint32_t>(value < 0 ? -value : value);
    std::uint32_t start = sizeof scratch;
    do {
        scratch[--start] = static_cast<std::uint8_t>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) scratch[--start] = '-';
    text.Length = static_cast<std::uint8_t>(sizeof scratch - start);
    CopyBlock(scratch + start, text.Text, text.Length);
    return text;
}
