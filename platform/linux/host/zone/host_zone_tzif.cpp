// SPDX-License-Identifier: MIT
// The TZif file (RFC 8536): a 44-byte header, version 1's data block of
// 32-bit times; from version 2 on a second header, the same block with
// 64-bit times, and the footer, a POSIX rule between two newlines. Every
// count is checked against the bytes there are, and every index against
// what it indexes, before anything is read through it.
#include "platform/linux/host/zone/host_zone_internal.h"

namespace {

constexpr std::size_t HeaderSize = 44;

struct Counts {
    std::uint32_t IsUt, IsStd, Leap, Time, Type, Char;
};

bool ReadHeader(std::span<const std::uint8_t> bytes, std::size_t at, Counts& counts)
{
    if (bytes.size() - at < HeaderSize) return false;
    const std::uint8_t* h = bytes.data() + at;
    if (h[0] != 'T' || h[1] != 'Z' || h[2] != 'i' || h[3] != 'f') return false;
    counts = {HostTzifWord(h + 20), HostTzifWord(h + 24), HostTzifWord(h + 28), HostTzifWord(h + 32), HostTzifWord(h + 36), HostTzifWord(h + 40)};
    return true;
}

// The size of a data block, or 0 when it cannot be one (counts beyond any
// file, or no type at all).
std::uint64_t BlockSize(const Counts& c, unsigned timeSize)
{
    if (c.Type == 0 || c.Type > 256) return 0;
    return std::uint64_t{c.Time} * (timeSize + 1) + std::uint64_t{c.Type} * 6 + c.Char +
           std::uint64_t{c.Leap} * (timeSize + 4) + c.IsStd + c.IsUt;
}

bool ReadBlock(std::span<const std::uint8_t> bytes, std::size_t at, const Counts& c, unsigned timeSize,
               HostTzifBlock& block)
{
    const std::uint64_t size = BlockSize(c, timeSize);
    if (size == 0 || size > bytes.size() - at) return false;
    block.TimeSize = timeSize;
    block.TransitionCount = c.Time;
    block.TypeCount = c.Type;
    block.LeapCount = c.Leap;
    std::size_t next = at;
    auto take = [&](std::size_t length) {
        const std::span<const std::uint8_t> part = bytes.subspan(next, length);
        next += length;
        return part;
    };
    block.Times = take(std::size_t{c.Time} * timeSize);
    block.Indices = take(c.Time);
    block.Types = take(std::size_t{c.Type} * 6);
    const std::size_t characters = c.Char;
    take(characters);
    block.Leaps = take(std::size_t{c.Leap} * (timeSize + 4));
    std::uint8_t highest = 0;
    for (const std::uint8_t index : block.Indices) highest = index > highest ? index : highest;
    if (c.Time > 0 && highest >= c.Type) return false;
    const std::uint8_t* times = block.Times.data();
    for (std::uint32_t i = 1; i < c.Time; ++i) {
        if (HostTzifNumber(times + std::size_t{i} * timeSize, timeSize) <=
            HostTzifNumber(times + std::size_t{i - 1} * timeSize, timeSize)) {
            return false;
        }
    }
    for (std::uint32_t t = 0; t < c.Type; ++t) {
        const std::uint8_t* type = block.Types.data() + std::size_t{t} * 6;
        // An abbreviation may start at the very end (an empty one), as
        // glibc allows.
        if (type[5] > characters) return false;
        if (HostTzifWord(type) == 0x80000000u) return false;
    }
    for (std::uint32_t i = 1; i < c.Leap; ++i) {
        if (HostTzifLeapTime(block, i) <= HostTzifLeapTime(block, i - 1)) return false;
    }
    return true;
}

// The footer: a newline, the rule, a newline. Empty: no rule.
bool ReadFooter(std::span<const std::uint8_t> rest, HostTzifBlock& block)
{
    if (rest.empty() || rest[0] != '\n') return false;
    std::size_t end = 1;
    while (end < rest.size() && rest[end] != '\n') ++end;
    if (end == rest.size()) return false;
    if (end == 1) return true;
    const std::string_view text(reinterpret_cast<const char*>(rest.data() + 1), end - 1);
    block.HasFooterRule = true;
    if (HostReadRule(text, block.FooterRule) == HostRuleReading::Invalid) {
        block.FooterRule = HostZoneRule{}; // UTC, as glibc reads a footer it cannot read
    }
    return true;
}

} // namespace

std::uint32_t HostTzifFirstType(const HostTzifBlock& block)
{
    for (std::uint32_t t = 0; t < block.TypeCount; ++t) {
        if (block.Types[std::size_t{t} * 6 + 4] == 0) return t;
    }
    return 0;
}

bool HostReadTzif(std::span<const std::uint8_t> bytes, HostTzifBlock& block)
{
    block = HostTzifBlock{};
    Counts first{};
    if (!ReadHeader(bytes, 0, first)) return false;
    if (bytes[4] == 0) return ReadBlock(bytes, HeaderSize, first, 4, block);
    // Version 2 and later: the first block is skipped by its counts.
    const std::uint64_t skipped = BlockSize(first, 4);
    if (skipped == 0 || skipped > bytes.size() - HeaderSize) return false;
    const std::size_t second = HeaderSize + static_cast<std::size_t>(skipped);
    Counts counts{};
    if (!ReadHeader(bytes, second, counts)) return false;
    const std::size_t data = second + HeaderSize;
    if (!ReadBlock(bytes, data, counts, 8, block)) return false;
    return ReadFooter(bytes.subspan(data + static_cast<std::size_t>(BlockSize(counts, 8))), block);
}
