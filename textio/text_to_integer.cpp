// SPDX-License-Identifier: MIT
// The system's number syntax: optional tabs and spaces, an optional sign,
// an optional base prefix ("$" hexadecimal, "%" binary), then digits of the
// base and nothing after them.
#include "textio/formatted_io.h"

namespace {

// A digit's value, or 16 for a character that is no digit of any base. A
// letter is tested in lower case: only "A" to "F" fold into "a" to "f".
std::uint32_t DigitValue(std::uint8_t c)
{
    const std::uint32_t decimal = static_cast<std::uint32_t>(c) - '0';
    if (decimal <= 9) return decimal;
    const std::uint32_t letter = static_cast<std::uint32_t>(c | 0x20) - 'a';
    return letter < 6 ? letter + 10 : 16;
}

constexpr Conversion FailAt(std::uint32_t index) { return {0, index + 1}; }

} // namespace

Conversion TextToInteger(const ShortString& text, std::uint32_t size)
{
    const std::uint32_t length = text.Length;
    std::uint32_t i = 0;
    while (i < length && (text.Text[i] == ' ' || text.Text[i] == '\t')) ++i;
    bool negative = false;
    if (i < length && (text.Text[i] == '+' || text.Text[i] == '-')) {
        negative = text.Text[i] == '-';
        ++i;
    }
    std::uint32_t base = 10;
    if (i < length && text.Text[i] == '$') {
        base = 16;
        ++i;
    } else if (i < length && text.Text[i] == '%') {
        base = 2;
        ++i;
    }
    if (i >= length) return FailAt(length);

    // Decimal numbers are signed 32-bit values; hexadecimal and binary ones
    // are any 32 bits.
    const std::uint64_t limit = base == 10 ? (negative ? 2147483648u : 2147483647u) : 4294967295u;
    std::uint64_t magnitude = 0;
    for (; i < length; ++i) {
        const std::uint32_t digit = DigitValue(text.Text[i]);
        if (digit >= base) return FailAt(i);
        const std::uint64_t next = magnitude * base + digit;
        if (next > limit) return FailAt(i);
        magnitude = next;
    }

    if (base == 10) {
        const std::int64_t value = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
        return {static_cast<std::int32_t>(value), 0};
    }
    std::uint32_t bits = static_cast<std::uint32_t>(magnitude);
    if (negative) bits = 0u - bits;
    std::int64_t value = static_cast<std::int32_t>(bits);
    if (!negative && size == 1 && bits >= 128 && bits <= 255) value = static_cast<std::int64_t>(bits) - 256;
    if (!negative && size == 2 && bits >= 32768 && bits <= 65535) value = static_cast<std::int64_t>(bits) - 65536;
    return {static_cast<std::int32_t>(value), 0};
}
