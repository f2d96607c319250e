// SPDX-License-Identifier: MIT
// A platform name as a host path: the separators turned.
#include "platform/linux/host/host_internal.h"

HostOr<> HostPathFromName(const char* name, char* path, std::size_t size)
{
    std::size_t i = 0;
    for (; name[i] != '\0'; ++i) {
        if (i + 1 >= size) return HostError{PlatformError::FilenameExceedsRange};
        path[i] = name[i] == '\\' ? '/' : name[i];
    }
    path[i] = '\0';
    return {};
}
