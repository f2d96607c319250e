// SPDX-License-Identifier: MIT
// Moving the platform's answer into the caller's FindRecord.
#include "lookup/search_internal.h"
#include "platform/platform.h"

#include <cstring>

// SearchState holds the handle and is left alone.
void FillFindRecordOs2(FindRecord& record, const std::uint8_t* entry)
{
    // The length byte cannot exceed 255, and the area has room for 255 name
    // bytes after it, so the copy stays inside the area whatever it holds.
    const std::uint8_t length = entry[FindEntryOffset::NameLength];
    record.FindName.Length = length;
    std::memcpy(record.FindName.Text, entry + FindEntryOffset::Name, length);
    record.FindSize = GetLittle32(entry + FindEntryOffset::FileSize);
    record.FindAttribute = static_cast<std::uint8_t>(GetLittle32(entry + FindEntryOffset::Attributes) & 0xFF);
    record.FindTime = static_cast<std::uint32_t>(GetLittle16(entry + FindEntryOffset::WriteTime)) |
                      static_cast<std::uint32_t>(GetLittle16(entry + FindEntryOffset::WriteDate)) << 16;
}

// Function 4Eh leaves the name as NUL-terminated text at FindName; it becomes
// a short string in place. A field without a NUL (a failed search leaves the
// record as the caller had it) still yields a valid string of 255 bytes.
void FillFindRecordDos(FindRecord& record)
{
    std::uint8_t* field = reinterpret_cast<std::uint8_t*>(&record.FindName);
    const void* nul = std::memchr(field, 0, 255);
    const std::size_t length = nul != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - field)
                                              : 255;
    std::memmove(field + 1, field, 255);
    field[0] = static_cast<std::uint8_t>(length);
    LastSearchRecord = record;
}
