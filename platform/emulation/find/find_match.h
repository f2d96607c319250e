// SPDX-License-Identifier: MIT
// One entry a search found, as both find-first services describe it: the
// host's search fills it in, and each service copies it into its own
// system's record.
#pragma once

#include <cstdint>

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
