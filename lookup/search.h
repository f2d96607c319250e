// SPDX-License-Identifier: MIT
// The directory search: whether a file of a given name and attribute exists,
// and the first match's attribute, time, size and name.
//
// StartSearch reports only through SearchError; it never stops the program
// (except when the heap cannot lend the Os2 result area) and never touches
// IoStatus.
#pragma once

#include "textio/short_string.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

// A 32-bit field at any byte offset. The platform's result area puts its
// 32-bit fields where alignment rules would not (FindTime at offset 22), and
// a packed record would hand out misaligned references to them; this type
// has no alignment and is read and written by value only.
struct Unaligned32 {
    std::uint8_t Bytes[4] = {};

    constexpr operator std::uint32_t() const { return std::bit_cast<std::uint32_t>(Bytes); }
    constexpr Unaligned32& operator=(std::uint32_t value)
    {
        const auto bytes = std::bit_cast<std::array<std::uint8_t, 4>>(value);
        for (std::size_t i = 0; i < 4; ++i) Bytes[i] = bytes[i];
        return *this;
    }
};
static_assert(sizeof(Unaligned32) == 4 && alignof(Unaligned32) == 1);

// The result area of find-first function 4Eh, which writes it in Dos and Dpmi
// modes; in Os2 mode the same fields are filled from the DosFindFirst entry.
// The offsets are the platform's.
struct FindRecord {
    // The platform's state of this search. Os2 mode: the first 4 bytes are
    // the search handle (SearchHandleOf); the rest is left as it was.
    std::uint8_t SearchState[21] = {};
    std::uint8_t FindAttribute = 0;
    // Packed time word in the low half, packed date word in the high half.
    Unaligned32 FindTime;
    Unaligned32 FindSize;
    ShortString FindName{};
};
static_assert(sizeof(FindRecord) == 286);
static_assert(alignof(FindRecord) == 1);
static_assert(offsetof(FindRecord, SearchState) == 0);
static_assert(offsetof(FindRecord, FindAttribute) == 21);
static_assert(offsetof(FindRecord, FindTime) == 22);
static_assert(offsetof(FindRecord, FindSize) == 26);
static_assert(offsetof(FindRecord, FindName) == 30);

// The Os2 result area: one level-1 entry of 28 fixed bytes, the name's length
// byte and up to 255 name bytes.
constexpr std::uint32_t SearchResultAreaSize = 284;
// The longest short string and its NUL.
constexpr std::size_t NulTextBufferSize = 260;

// 0 when the last StartSearch delivered a match, else the platform's number.
extern std::int16_t SearchError;
// Dos and Dpmi modes: the record as the last search left it.
extern FindRecord LastSearchRecord;
// Os2 mode: the result area, lent by the heap only while a search runs.
extern std::uint8_t* SearchResultArea;

// The Os2 search handle in the first 4 bytes of SearchState. The record is
// byte-aligned, so the handle is copied rather than addressed.
std::uint32_t SearchHandleOf(const FindRecord& record);
void SetSearchHandle(FindRecord& record, std::uint32_t handle);

// Copies the text's bytes into buffer, appends a NUL and answers buffer.
// The buffer must hold text.Length + 1 bytes (NulTextBufferSize always does).
char* CopyToNulText(char* buffer, const ShortString& text);

// Starts a search for name under attribute (may-have bits in the low byte,
// in Os2 mode must-have bits above it) and delivers the first match into
// record; SearchError tells whether there was one.
void StartSearch(const ShortString& name, std::uint16_t attribute, FindRecord& record);

// Moves the platform's answer into record: in Os2 mode from resultArea, in
// Dos and Dpmi modes from what function 4Eh wrote into the record itself.
void FillFindRecord(FindRecord& record, const std::uint8_t* resultArea);
