// SPDX-License-Identifier: MIT
// Names in any ASCII case. DOS and OS/2 names ignore case, so a file brought
// over from them may be spelt "COUNTL.CFG" where the program asks for
// "countl.cfg". Looked for only when the exact name is missing.
#include "platform/linux/host_helpers.h"
#include "platform/linux/host/host_internal.h"

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

char Folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameInAnyCase(const char* a, const char* b)
{
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        if (Folded(*a) != Folded(*b)) return false;
    }
    return *a == *b;
}

} // namespace

bool HostFindNameInAnyCase(const char* directory, const char* name, char* found)
{
    if (std::strlen(name) > 255) return false;
    // The entries straight from the system, into a buffer of this call: no
    // allocation.
    const int fd = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    alignas(dirent64) char entries[4096];
    bool any = false;
    for (;;) {
        const ssize_t length = HostRetryOnInterrupt([&] { return getdents64(fd, entries, sizeof entries); });
        if (length <= 0) break;
        for (ssize_t offset = 0; offset < length;) {
            const auto* entry = reinterpret_cast<const dirent64*>(entries + offset);
            offset += entry->d_reclen;
            // Of several spellings the lowest in byte order, so that the
            // choice does not depend on the order of the directory.
            if (!SameInAnyCase(entry->d_name, name)) continue;
            if (any && std::strcmp(entry->d_name, found) >= 0) continue;
            std::strcpy(found, entry->d_name);
            any = true;
        }
    }
    close(fd);
    return any;
}
