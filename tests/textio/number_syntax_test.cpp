// SPDX-License-Identifier: MIT
// The integer text format: TextToInteger and FormatDecimal.
#include "textio/formatted_io.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Pins down the integer text format with tables and with sweeps. A Case gives a text, the target's
// size in bytes, and the value and error position expected of TextToInteger; position 0 means
// success, and a failing row expects the value 0. A second test tries nearly every byte as a digit
// in each base. FormatDecimal, the opposite direction, is held against fixed texts and then
// against std::to_string.
struct Case {
    std::string Text;
    std::uint32_t Size;
    std::int32_t Value;
    std::uint32_t Position;
};

} // namespace

TEST(TextToInteger, FollowsTheNumberSyntax)
{
    // Decimal must fit the signed range, while $ and % may fill all 32 bits: "$FFFFFFFF" is -1,
    // and the minus in "-$FFFFFFFF" turns that into 1. An overflow stops at the digit that no
    // longer fits, so "2147483648" gives 10. A text that ends too soon gives the position after
    // its end, so "-" gives 2.
    const Case cases[] = {
        {"7", 4, 7, 0},
        {"  \t7", 4, 7, 0},
        {"+5", 4, 5, 0},
        {"-0", 4, 0, 0},
        {"$1F", 4, 31, 0},
        {"$1f", 4, 31, 0},
        {"%101", 4, 5, 0},
        {"-$10", 4, -16, 0},
        {"2147483647", 4, 2147483647, 0},
        {"-2147483648", 4, INT32_MIN, 0},
        {"00000000000000" "2147483647", 4, 2147483647, 0},
        {"$FFFFFFFF", 4, -1, 0},
        {"$80000000", 4, INT32_MIN, 0},
        {"-$FFFFFFFF", 4, 1, 0},
        {"%11111111111111111111111111111111", 4, -1, 0},
        // Errors: the 1-based position where the conversion stopped.
        {"", 4, 0, 1},
        {"  ", 4, 0, 3},
        {"-", 4, 0, 2},
        {"$", 4, 0, 2},
        {"+-1", 4, 0, 2},
        {"12abc", 4, 0, 3},
        {"0x1F", 4, 0, 2},
        {"&17", 4, 0, 1},
        {"%102", 4, 0, 4},
        {"1 2", 4, 0, 2},
        {"7\x1A", 4, 0, 2},
        {"2147483648", 4, 0, 10},
        {"-2147483649", 4, 0, 11},
        {"3000000000", 4, 0, 10},
        {"$100000000", 4, 0, 10},
        {"\n7", 4, 0, 1},
        // Narrow targets sign-extend unsigned hexadecimal and binary values.
        {"$FF", 1, -1, 0},
        {"$80", 1, -128, 0},
        {"$7F", 1, 127, 0},
        {"$100", 1, 256, 0},
        {"%10000000", 1, -128, 0},
        {"$FFFF", 2, -1, 0},
        {"$8000", 2, -32768, 0},
        {"$FF", 2, 255, 0},
        {"-$FF", 1, -255, 0},
        {"255", 1, 255, 0},
        {"$FF", 4, 255, 0},
    };
    for (const Case& c : cases) {
        // The size matters for unsigned $ and % texts that fit the target: in one byte "$80"
        // becomes -128, while "$100" is too wide and stays 256. Decimal 255 and the signed "-$FF"
        // are not sign-extended.
        const Conversion result = TextToInteger(MakeShortString(c.Text), c.Size);
        EXPECT_EQ(result.Value, c.Value) << "'" << c.Text << "' size " << c.Size;
        EXPECT_EQ(result.ErrorPosition, c.Position) << "'" << c.Text << "' size " << c.Size;
    }
}

// Every byte after a first digit, in each base: a digit of the base adds
// its value, any other byte fails at its position. The digits as the
// syntax lists them: "0" to "9", then "A" to "F" and "a" to "f".
TEST(TextToInteger, TakesExactlyTheDigitsOfItsBaseOfEveryByte)
{
    struct Base {
        std::string Prefix;
        std::int32_t Radix;
    };
    for (const Base& base : {Base{"", 10}, Base{"$", 16}, Base{"%", 2}}) {
        for (int byte = 1; byte < 256; ++byte) {
            const auto c = static_cast<char>(byte);
            // 99 is above every radix, so a byte that is no digit at all takes the error branch
            // below. "A" gets 10, a digit in base 16 but not in base 10.
            std::int32_t value = 99;
            if (c >= '0' && c <= '9') value = c - '0';
            if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
            if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
            const std::string text = base.Prefix + "1" + std::string(1, c);
            const Conversion result = TextToInteger(MakeShortString(text), 4);
            if (value < base.Radix) {
                EXPECT_EQ(result.ErrorPosition, 0u) << "byte " << byte << " in base " << base.Radix;
                // The leading 1 has moved up one place: "$1F" gives 16 + 15 = 31.
                EXPECT_EQ(result.Value, base.Radix + value) << "byte " << byte << " in base " << base.Radix;
            } else {
                // The tried byte is the last one, so its 1-based position is the length of the
                // text: 3 for "$1G".
                EXPECT_EQ(result.ErrorPosition, text.size()) << "byte " << byte << " in base " << base.Radix;
                EXPECT_EQ(result.Value, 0) << "byte " << byte << " in base " << base.Radix;
            }
        }
    }
}

TEST(FormatDecimal, WritesDigitsWithoutPaddingOrPlus)
{
    // INT32_MIN has no positive counterpart in 32 bits, so it fails if the sign is dropped by
    // plain negation. 2000000001 checks that inner zeros are kept.
    const std::pair<std::int32_t, const char*> cases[] = {
        {0, "0"}, {7, "7"}, {-1, "-1"}, {42, "42"}, {2147483647, "2147483647"},
        {INT32_MIN, "-2147483648"}, {-2147483647, "-2147483647"}, {2000000001, "2000000001"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(FormatDecimal(value).View(), text);
}

TEST(FormatDecimal, AgreesWithTheStandardLibraryAroundEveryPowerOfTenAndBeyond)
{
    std::vector<std::int64_t> values = {INT32_MIN, INT32_MIN + 1, INT32_MAX, 0};
    // After the last round p reaches 10000000000, which needs the 64-bit type for the loop to end.
    for (std::int64_t p = 1; p <= 1000000000; p *= 10) {
        for (std::int64_t v : {p - 1, p, p + 1, -p + 1, -p, -p - 1}) values.push_back(v);
    }
    // The start value is fixed, so each run tries the same numbers, and unsigned arithmetic keeps
    // the wraparound defined.
    std::uint32_t x = 12345;
    for (int i = 0; i < 100000; ++i) {
        x = x * 1664525u + 1013904223u; // any spread of 32-bit values
        values.push_back(static_cast<std::int32_t>(x));
    }
    for (const std::int64_t v : values) {
        ASSERT_EQ(FormatDecimal(static_cast<std::int32_t>(v)).View(), std::to_string(static_cast<std::int32_t>(v)));
    }
}
