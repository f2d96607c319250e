// SPDX-License-Identifier: MIT
// Pieces the host's two find-first services (DosFindFirst and function 4Eh)
// share. Nothing outside platform/ (and the platform's own tests) includes
// this.
#pragma once

#include "platform/linux/host/host_internal.h"

#include <ctime>

// One match as both services describe it.
struct HostFindMatch {
    std::uint8_t NameLength = 0;
    char Name[256] = {}; // as the directory stores it, NUL-terminated
    std::uint8_t Attribute = 0;
    std::uint16_t WriteDate = 0;
    std::uint16_t WriteTime = 0;
    std::uint16_t AccessDate = 0;
    std::uint16_t AccessTime = 0;
    std::uint32_t Size = 0;
    std::uint32_t AllocatedSize = 0;
};

// Finds the first entry that matches `pattern` (a platform name, '\'
// or '/' separators) and the filter: an entry with the hidden, system or
// directory bit comes only when `mayHave` holds that bit, and it must carry
// every bit of `mustHave`. Fills in the match, or fails: 18 when nothing matches
// (a missing file included), or the platform's number: 3 when the directory
// part does not exist, 206 for a name too long for a host path, ...
// `wildcards` tells whether the name part held '*' or '?'.
HostOr<> HostFindFirstMatch(const char* pattern, std::uint8_t mayHave, std::uint8_t mustHave, HostFindMatch& match,
                            bool& wildcards);

// Whether `name` matches the DOS pattern: '*' stands for any run of
// characters, '?' for one character or for none at the end of the name or
// before a '.', and a final ".*" also matches a name without an extension.
// Case counts, as it does when the host opens the file.
bool HostNameMatches(const char* pattern, std::size_t patternLength, const char* name, std::size_t nameLength);

// A host time as the DOS date and time words, in local time, clamped to the
// range the words can hold (1980-01-01 to 2107-12-31 23:59:58).
void HostPackDosTime(std::time_t time, std::uint16_t& date, std::uint16_t& dosTime);

// Sizes beyond 32 bits are reported as the largest 32-bit size.
constexpr std::uint32_t HostSize32(long long size)
{
    if (size < 0) return 0;
    return size > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<std::uint32_t>(size);
}
