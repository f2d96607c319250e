// SPDX-License-Identifier: MIT
// The search's process-wide state. One search runs at a time, so the result
// area's pointer and the copy of the last record can be globals.
#include "lookup/search_internal.h"

#include <cstring>

std::int16_t SearchError = 0;
FindRecord LastSearchRecord;
std::uint8_t* SearchResultArea = nullptr;
const SearchOperations* SearchPersonality = nullptr;

std::uint32_t SearchHandleOf(const FindRecord& record)
{
    std::uint32_t handle;
    std::memcpy(&handle, record.SearchState, sizeof handle);
    return handle;
}

void SetSearchHandle(FindRecord& record, std::uint32_t handle)
{
    std::memcpy(record.SearchState, &handle, sizeof handle);
}
