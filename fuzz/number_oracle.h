// SPDX-License-Identifier: MIT
// Reference model of the integer text format, written from its syntax alone
// for the fuzzers: wide arithmetic, no code shared with the runtime.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace oracle {

struct Number {
    std::int64_t Value;     // 0 on an error
    std::uint32_t Position; // 0 on success, else the 1-based position of the failure
};

inline int DigitOf(unsigned char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return 10 + (c - 'a');
    if (c >= 'A' && c <= 'F') return 10 + (c - 'A');
    return 99;
}

// The number text: tabs and spaces, an optional sign, an optional "$" or
// "%", then one or more digits of the base and nothing else. `size` is the
// target size in bytes (1, 2 or 4).
inline Number ConvertNumber(std::string_view text, unsigned size)
{
    const std::size_t n = text.size();
    std::size_t at = 0;
    auto fail = [](std::size_t index) { return Number{0, static_cast<std::uint32_t>(index + 1)}; };
    while (at < n && (text[at] == ' ' || text[at] == '\t')) at++;
    bool minus = false;
    if (at < n && text[at] == '-') {
        minus = true;
        at++;
    } else if (at < n && text[at] == '+') {
        at++;
    }
    unsigned radix = 10;
    if (at < n && text[at] == '$') {
        radix = 16;
        at++;
    } else if (at < n && text[at] == '%') {
        radix = 2;
        at++;
    }
    if (at == n) return fail(n);

    const __int128 ceiling = radix == 10 ? (minus ? (__int128{1} << 31) : (__int128{1} << 31) - 1)
                                         : (__int128{1} << 32) - 1;
    __int128 magnitude = 0;
    for (; at < n; at++) {
        const int d = DigitOf(static_cast<unsigned char>(text[at]));
        if (d >= static_cast<int>(radix)) return fail(at);
        const __int128 grown = magnitude * radix + d;
        if (grown > ceiling) return fail(at);
        magnitude = grown;
    }

    __int128 value;
    if (radix == 10) {
        value = minus ? -magnitude : magnitude;
    } else {
        const __int128 wrap = __int128{1} << 32;
        __int128 bits = minus ? (wrap - magnitude) % wrap : magnitude;
        value = bits >= (wrap >> 1) ? bits - wrap : bits;
        if (!minus && size == 1 && value >= 128 && value <= 255) value -= 256;
        if (!minus && size == 2 && value >= 32768 && value <= 65535) value -= 65536;
    }
    return Number{static_cast<std::int64_t>(value), 0};
}

inline bool IsSeparator(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// One read statement on a whole stream of data: a number token after any
// separators (at most 255 characters of a run of non-separators; a longer
// run is no number), then the rest of that line and its line end (LF, CR LF
// or a lone CR).
struct ReadStatement {
    std::int64_t Value;   // what the read gives (0 on failure)
    std::uint16_t Status; // 0, or 106 when the token is no number
    std::size_t Consumed; // bytes taken from the stream
    bool MetEnd;          // the skip to the line end ran out of data
};

inline ReadStatement ReadNumberLine(std::string_view data)
{
    const std::size_t n = data.size();
    std::size_t p = 0;
    while (p < n && IsSeparator(static_cast<unsigned char>(data[p]))) p++;
    std::size_t q = p;
    while (q < n && q - p < 255 && !IsSeparator(static_cast<unsigned char>(data[q]))) q++;
    // A token cut at its limit, with more of the run after it, is no number.
    const bool cut = q - p == 255 && q < n && !IsSeparator(static_cast<unsigned char>(data[q]));
    const Number number = ConvertNumber(data.substr(p, q - p), 4);
    if (cut || number.Position != 0) return ReadStatement{0, 106, q, false};

    std::size_t r = q;
    for (;;) {
        if (r == n) return ReadStatement{number.Value, 0, r, true};
        const char c = data[r++];
        if (c == '\n') return ReadStatement{number.Value, 0, r, false};
        if (c == '\r') {
            if (r == n) return ReadStatement{number.Value, 0, r, true};
            if (data[r] == '\n') r++;
            return ReadStatement{number.Value, 0, r, false};
        }
    }
}

} // namespace oracle
