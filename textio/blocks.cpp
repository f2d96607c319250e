// SPDX-License-Identifier: MIT
// Byte-block and short-string routines. Blocks of a useful length move as
// whole 32-bit words once the destination is 4-byte aligned; fills store
// the machine's own word (32 bits on DOS, 64 on a 64-bit host), since every
// channel's record is cleared with one at each start.
#include "textio/blocks.h"

#include <cstring>

namespace {

constexpr std::uint32_t CopyWordsFrom = 15;
constexpr std::uint32_t FillWordsFrom = 2 * sizeof(std::uintptr_t) - 1;

using FillWord = std::uintptr_t;

// Whether `p` lies on a boundary of `bytes`, a power of two.
template <std::uintptr_t bytes>
bool AlignedTo(const std::uint8_t* p)
{
    return (reinterpret_cast<std::uintptr_t>(p) & (bytes - 1)) == 0;
}

void MoveWord(const std::uint8_t* from, std::uint8_t* to)
{
    std::uint32_t word;
    std::memcpy(&word, from, 4);
    std::memcpy(to, &word, 4);
}

void CopyUp(const std::uint8_t* s, std::uint8_t* d, std::uint32_t count)
{
    std::uint32_t i = 0;
    if (count >= CopyWordsFrom) {
        for (; !AlignedTo<4>(d + i); ++i) d[i] = s[i];
        for (; count - i >= 4; i += 4) MoveWord(s + i, d + i);
    }
    for (; i < count; ++i) d[i] = s[i];
}

// Each word is loaded whole before it is stored, so copying down is right
// for any overlap in which the destination lies above the source.
void CopyDown(const std::uint8_t* s, std::uint8_t* d, std::uint32_t count)
{
    std::uint32_t i = count;
    if (count >= CopyWordsFrom) {
        for (; !AlignedTo<4>(d + i); --i) d[i - 1] = s[i - 1];
        for (; i >= 4; i -= 4) MoveWord(s + i - 4, d + i - 4);
    }
    for (; i > 0; --i) d[i - 1] = s[i - 1];
}

} // namespace

void CopyBlock(const void* source, void* destination, std::uint32_t count)
{
    const auto* s = static_cast<const std::uint8_t*>(source);
    auto* d = static_cast<std::uint8_t*>(destination);
    if (count == 0 || s == d) return;
    const auto from = reinterpret_cast<std::uintptr_t>(s);
    const auto to = reinterpret_cast<std::uintptr_t>(d);
    if (to > from && to - from < count) CopyDown(s, d, count);
    else CopyUp(s, d, count);
}

void FillBlock(void* destination, std::uint32_t count, std::uint8_t value)
{
    auto* d = static_cast<std::uint8_t*>(destination);
    std::uint32_t i = 0;
    if (count >= FillWordsFrom) {
        const FillWord word = static_cast<FillWord>(~FillWord{0} / 0xFF) * value;
        for (; !AlignedTo<sizeof(FillWord)>(d + i); ++i) d[i] = value;
        for (; count - i >= sizeof word; i += sizeof word) std::memcpy(d + i, &word, sizeof word);
    }
    for (; i < count; ++i) d[i] = value;
}

void CopyText(std::uint32_t maximum, const ShortString& source, ShortString& destination)
{
    const std::uint32_t length = source.Length < maximum ? source.Length : maximum;
    CopyBlock(source.Text, destination.Text, length);
    destination.Length = static_cast<std::uint8_t>(length);
}

void JoinText(ShortString& destination, const ShortString& source)
{
    const std::uint32_t room = 255u - destination.Length;
    const std::uint32_t taken = source.Length < room ? source.Length : room;
    CopyBlock(source.Text, destination.Text + destination.Length, taken);
    destination.Length = static_cast<std::uint8_t>(destination.Length + taken);
}
