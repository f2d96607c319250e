// SPDX-License-Identifier: MIT
// DOS wildcard matching of one name against one pattern.
//
// Worked as a table of (pattern position, name position) from the ends
// backwards, one row at a time, so that runs of '*' and the optional '?'
// never make the matching exponential.
#include "platform/emulation/find/find_pattern.h"

namespace {

// Whether the pattern from `i` on is ".*" (any number of '*'): such a tail
// matches the end of the name, so "*.*" takes names without a dot.
bool IsAnyExtension(const char* pattern, std::size_t i, std::size_t length)
{
    if (i >= length || pattern[i] != '.') return false;
    for (std::size_t k = i + 1; k < length; ++k) {
        if (pattern[k] != '*') return false;
    }
    return i + 1 < length;
}

} // namespace

bool HostNameMatches(const char* pattern, std::size_t patternLength, const char* name, std::size_t nameLength)
{
    // Directory entries are at most 255 bytes; longer names cannot match a
    // pattern of the same limits anyway, so refuse rather than overrun rows.
    if (patternLength > 255 || nameLength > 255) return false;
    // next[j]: pattern[i+1..] matches name[j..]; row[j]: pattern[i..] does.
    bool next[257];
    bool row[257];
    for (std::size_t j = 0; j <= nameLength; ++j) next[j] = j == nameLength;
    for (std::size_t i = patternLength; i-- > 0;) {
        const char p = pattern[i];
        for (std::size_t j = nameLength + 1; j-- > 0;) {
            const bool atEnd = j == nameLength;
            bool matched;
            if (p == '*') {
                matched = next[j] || (!atEnd && row[j + 1]);
            } else if (p == '?') {
                const bool none = (atEnd || name[j] == '.') && next[j];
                matched = none || (!atEnd && next[j + 1]);
            } else {
                matched = !atEnd && name[j] == p && next[j + 1];
            }
            if (atEnd && IsAnyExtension(pattern, i, patternLength)) matched = true;
            row[j] = matched;
        }
        for (std::size_t j = 0; j <= nameLength; ++j) next[j] = row[j];
    }
    return next[0];
}
