// SPDX-License-Identifier: MIT
// The DOS wildcard pattern of a search, for the host's search to match
// the names of a directory with.
#pragma once

#include <cstddef>

// Whether `name` matches the DOS pattern: '*' stands for any run of
// characters, '?' for one character or for none at the end of the name or
// before a '.', and a final ".*" also matches a name without an extension.
// Case counts, as it does when the host opens the file.
bool HostNameMatches(const char* pattern, std::size_t patternLength, const char* name, std::size_t nameLength);
