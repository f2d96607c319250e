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

// 0 when the last StartSearch delivered a match, else the platform's number.
extern std::int16_t SearchError;
// Dos and Dpmi modes: the record as the last search left it.
extern FindRecord LastSearchRecord;

// Starts a search for name under attribute (may-have bits in the low byte,
// in Os2 mode must-have bits above it) and delivers the first match into
// record; SearchError tells whether there was one.
void StartSearch(const ShortString& name, std::uint16_t attribute, FindRecord& record);

// The search's halves of the personalities: DosFindFirst (Os2), and
// find-first function 4Eh of the system call (Dos and Dpmi).
void SearchFirstOs2(const char* name, std::uint16_t attribute, FindRecord& record);
void SearchFirstDos(const char* name, std::uint16_t attribute, FindRecord& record);

// The search's operation that differs between the platforms: the first
// match of a NUL-terminated name into the record, the outcome in SearchError.
struct SearchOperations {
    void (*SearchFirst)(const char* name, std::uint16_t attribute, FindRecord& record);
};
// The table of the personality in use; none until the runtime has started.
extern const SearchOperations* SearchPersonality;
