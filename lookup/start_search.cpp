// SPDX-License-Identifier: MIT
// Starting a directory search: DosFindFirst in Os2 mode, function 4Eh of the
// system call in Dos and Dpmi modes.
#include "lifetime/heap.h"
#include "lookup/search_internal.h"
#include "platform/platform.h"

namespace {

constexpr std::uint32_t NewSearchHandle = 0xFFFFFFFF;
constexpr std::uint32_t StandardFileInformation = 1;

void FindFirstOs2(const char* text, std::uint16_t attribute, FindRecord& record)
{
    SetSearchHandle(record, NewSearchHandle);
    // DosFindFirst writes the new handle through an aligned word; the
    // record's handle field is not aligned, so the handle travels through a
    // local and is stored back at once.
    std::uint32_t handle = SearchHandleOf(record);
    std::uint32_t count = 1;
    const std::uint32_t code = DosFindFirst(text, &handle, attribute, SearchResultArea, SearchResultAreaSize,
                                            &count, StandardFileInformation);
    SetSearchHandle(record, handle);
    SearchError = static_cast<std::int16_t>(code & 0xFFFF);
    // A success that delivers nothing is no match at all.
    if (SearchError == 0 && count == 0) SearchError = static_cast<std::int16_t>(PlatformError::NoMoreFiles);
}

} // namespace

void SearchFirstOs2(const char* name, std::uint16_t attribute, FindRecord& record)
{
    SearchResultArea = static_cast<std::uint8_t*>(HeapTake(SearchResultAreaSize));
    FindFirstOs2(name, attribute, record);
    FillFindRecordOs2(record, SearchResultArea);
    HeapGiveBack(SearchResultArea, SearchResultAreaSize);
    SearchResultArea = nullptr;
}

void SearchFirstDos(const char* name, std::uint16_t attribute, FindRecord& record)
{
    Registers registers;
    registers.Eax = FunctionRegister(SystemFunction::FindFirst);
    registers.Ecx = attribute;
    registers.Edx = reinterpret_cast<std::uintptr_t>(name);
    registers.Esi = reinterpret_cast<std::uintptr_t>(&record);
    SystemCall(registers);
    if (registers.Carry) SearchError = static_cast<std::int16_t>(LowWord(registers.Eax));
    FillFindRecordDos(record);
}

void StartSearch(const ShortString& name, std::uint16_t attribute, FindRecord& record)
{
    SearchError = 0;
    char text[NulTextBufferSize];
    CopyToNulText(text, name);
    SearchPersonality->SearchFirst(text, attribute, record);
}
