// The directory search: whether a file of a given name and attribute exists,
// and the first match's attribute, time, size and name.
//
// StartSearch reports only through SearchError; it never stops the program
// (except when the heap cannot lend the Os2 result area) and never touches
// IoStatus.
#pragma once

#include "textio/short_string.h"

#include <cstddef>
#include <cstdint>

// The result area of find-first function 4Eh, which writes it in Dos and Dpmi
// modes; in Os2 mode the same fields are filled from the DosFindFirst entry.
// The offsets are the platform's, so the record is byte-packed: FindTime
// sits at offset 22. Read the 32-bit fields by value; their addresses are not
// aligned.
#pragma pack(push, 1)
struct FindRecord {
    // The platform's state of this search. Os2 mode: the first 4 bytes are
    // the search handle (SearchHandleOf); the rest is left as it was.
    std::uint8_t SearchState[21] = {};
    std::uint8_t FindAttribute = 0;
    // Packed time word in the low half, packed date word in the high half.
    std::uint32_t FindTime = 0;
    std::uint32_t FindSize = 0;
    ShortString FindName;
};
#pragma pack(pop)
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
