// SPDX-License-Identifier: MIT
// The TZif file (RFC 8536): a 44-byte header, version 1's data block of
// 32-bit times; from version 2 on a second header, the same block with
// 64-bit times, and the footer, a POSIX rule between two newlines. Every
// count is checked against the bytes there are, and every index against
// what it indexes, before anything is read through it.
#include "platform/linux/host/zone/host_zone_internal.h"

namespace {

constexpr std::size_t HeaderSize = 44;

std::uint32_t Word32(const std::uint8_t* at)
{
    return (std::uint32_t{at[0]} << 24) | (std::uint32_t{at[1]} << 16) | (std::uint32_t{at[2]} << 8) | at[3];
}

std::int64_t Signed(const std::uint8_t* at, unsigned size)
{
    if (size == 4) return static_cast<std::int32_t>(Word32(at));
    const std::uint64_t word = (std::uint64_t{Word32(at)} << 32) | Word32(at + 4);
    return static_cast<std::int64_t>(word);
}

struct Counts {
    std::uint32_t IsUt, IsStd, Leap, Time, Type, Char;
};

bool ReadHeader(std::span<const std::uint8_t> bytes, std::size_t at, Counts& counts)
{
    if (bytes.size() - at < HeaderSize) return false;
    const std::uint8_t* h = bytes.data() + at;
    if (h[0] != 'T' || h[1] != 'Z' || h[2] != 'i' || h[3] != 'f') return false;
    counts = {Word32(h + 20), Word32(h + 24), Word32(h + 28), Word32(h + 32), Word32(h + 36), Word32(h + 40)};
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
    for (std::uint32_t i = 0; i < c.Time; ++i) {
        if (block.Indices[i] >= c.Type) return false;
        if (i > 0 && HostTzifTime(block, i) <= HostTzifTime(block, i - 1)) return false;
    }
    for (std::uint32_t t = 0; t < c.Type; ++t) {
        const std::uint8_t* type = block.Types.data() + std::size_t{t} * 6;
        // An abbreviation may start at the very end (an empty one), as
        // glibc allows.
        if (type[5] > characters) return false;
        if (Word32(type) == 0x80000000u) return false;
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

std::int64_t HostTzifTime(const HostTzifBlock& block, std::uint32_t index)
{
    return Signed(block.Times.data() + std::size_t{index} * block.TimeSize, block.TimeSize);
}

std::int32_t HostTzifOffset(const HostTzifBlock& block, std::uint32_t type)
{
    return static_cast<std::int32_t>(Word32(block.Types.data() + std::size_t{type} * 6));
}

std::int32_t HostTzifTransitionOffset(const HostTzifBlock& block, std::uint32_t index)
{
    return HostTzifOffset(block, block.Indices[index]);
}

std::int64_t HostTzifLeapTime(const HostTzifBlock& block, std::uint32_t index)
{
    return Signed(block.Leaps.data() + std::size_t{index} * (block.TimeSize + 4), block.TimeSize);
}

std::int32_t HostTzifLeapCorrection(const HostTzifBlock& block, std::uint32_t index)
{
    return static_cast<std::int32_t>(
        Word32(block.Leaps.data() + std::size_t{index} * (block.TimeSize + 4) + block.TimeSize));
}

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
