// SPDX-License-Identifier: MIT
// The search's own state and steps.
#pragma once

#include "lookup/search.h"

#include <cstddef>
#include <cstdint>

// The Os2 result area: one level-1 entry of 28 fixed bytes, the name's length
// byte and up to 255 name bytes.
constexpr std::uint32_t SearchResultAreaSize = 284;
// The longest short string and its NUL.
constexpr std::size_t NulTextBufferSize = 260;

// Os2 mode: the result area, lent by the heap only while a search runs.
extern std::uint8_t* SearchResultArea;

// The Os2 search handle in the first 4 bytes of SearchState. The record is
// byte-aligned, so the handle is copied rather than addressed.
std::uint32_t SearchHandleOf(const FindRecord& record);
void SetSearchHandle(FindRecord& record, std::uint32_t handle);

// Copies the text's bytes into buffer, appends a NUL and answers buffer.
// The buffer must hold text.Length + 1 bytes (NulTextBufferSize always does).
char* CopyToNulText(char* buffer, const ShortString& text);

// Moves the platform's answer into record: in Os2 mode from the DosFindFirst
// entry in resultArea, in Dos and Dpmi modes from what function 4Eh wrote
// into the record itself.
void FillFindRecordOs2(FindRecord& record, const std::uint8_t* resultArea);
void FillFindRecordDos(FindRecord& record);
