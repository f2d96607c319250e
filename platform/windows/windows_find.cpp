// SPDX-License-Identifier: MIT
// The search of the files that both find-first services answer from, on
// FindFirstFile: Windows matches the pattern itself, as DOS and OS/2 do
// (names in any case, '*' and '?'), and this filters the entries by their
// attributes as the services ask.
#include "platform/emulation/find/find_match.h"
#include "platform/windows/windows_internal.h"

namespace {

// The bits of the DOS attribute byte; Windows adds its own above them.
constexpr DWORD DosBits = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                          FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_ARCHIVE;
// The bits that keep an entry out unless the search may have them.
constexpr std::uint8_t Excluding = FileAttribute::Hidden | FileAttribute::System | FileAttribute::Directory;

bool Wanted(std::uint8_t attribute, std::uint8_t mayHave, std::uint8_t mustHave)
{
    if ((attribute & Excluding & ~mayHave) != 0) return false;
    return (attribute & mustHave) == mustHave;
}

void DosTime(const FILETIME& time, std::uint16_t& date, std::uint16_t& clock)
{
    FILETIME local;
    WORD d = 0;
    WORD t = 0;
    if (FileTimeToLocalFileTime(&time, &local) && FileTimeToDosDateTime(&local, &d, &t)) {
        date = d;
        clock = t;
    }
}

bool HasWildcards(const char* pattern)
{
    bool found = false;
    for (; *pattern != '\0'; ++pattern) {
        if (*pattern == '\\' || *pattern == '/' || *pattern == ':') found = false;
        if (*pattern == '*' || *pattern == '?') found = true;
    }
    return found;
}

void Fill(const WIN32_FIND_DATAA& entry, std::uint8_t attribute, HostFindMatch& match)
{
    std::size_t length = 0;
    while (entry.cFileName[length] != '\0' && length < 255) {
        match.Name[length] = entry.cFileName[length];
        ++length;
    }
    match.Name[length] = '\0';
    match.NameLength = static_cast<std::uint8_t>(length);
    match.Attribute = attribute;
    DosTime(entry.ftLastWriteTime, match.WriteDate, match.WriteTime);
    DosTime(entry.ftLastAccessTime, match.AccessDate, match.AccessTime);
    match.Size = entry.nFileSizeHigh != 0 ? 0xFFFFFFFFu : entry.nFileSizeLow;
    match.AllocatedSize = match.Size > 0xFFFFF000u ? match.Size : (match.Size + 4095u) & ~4095u;
}

} // namespace

std::uint16_t HostFindFirstMatch(const char* pattern, std::uint8_t mayHave, std::uint8_t mustHave,
                                 HostFindMatch& match, bool& wildcards)
{
    wildcards = HasWildcards(pattern);
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA(pattern, &entry);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES) {
            if (!wildcards) WindowsNoteNameMissing(pattern);
            return PlatformError::NoMoreFiles;
        }
        return WindowsErrorNumber(error);
    }
    std::uint16_t answer = PlatformError::NoMoreFiles;
    do {
        const auto attribute = static_cast<std::uint8_t>(entry.dwFileAttributes & DosBits);
        if (Wanted(attribute, mayHave, mustHave)) {
            Fill(entry, attribute, match);
            answer = 0;
            break;
        }
    } while (FindNextFileA(search, &entry));
    FindClose(search);
    return answer;
}
