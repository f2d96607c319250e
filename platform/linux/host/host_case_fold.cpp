// SPDX-License-Identifier: MIT
// Names in any ASCII case. DOS and OS/2 names ignore case, so a file brought
// over from them may be spelt "COUNTL.CFG" where the program asks for
// "countl.cfg". Looked for only when the exact name is missing.
//
// A run asks for the same name several times (the search, the read open,
// the write open): the spelling found is kept and only checked for presence
// afterwards, so a large directory is read once per run, not once per
// question, and not at all for a name in capitals. It is read again when
// the spelling found has gone.
#include "platform/linux/posix_helpers.h"
#include "platform/linux/host/host_internal.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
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

// Whether `directory` holds an entry of exactly this name, of any kind.
bool Present(const char* directory, const char* name)
{
    char path[PATH_MAX + 256];
    const int length = std::snprintf(path, sizeof path, "%s/%s", directory, name);
    struct stat status;
    return length > 0 && static_cast<std::size_t>(length) < sizeof path &&
           fstatat(AT_FDCWD, path, &status, AT_SYMLINK_NOFOLLOW) == 0;
}

// The last spelling found: in which directory, for which name.
struct FoundSpelling {
    char Directory[PATH_MAX];
    char Asked[256];
    char Found[256];
    bool Valid;
};
FoundSpelling lastFound;

// Whether the spelling found last answers this question and is still there.
bool StillFound(const char* directory, const char* name)
{
    if (!lastFound.Valid || std::strcmp(lastFound.Directory, directory) != 0 || std::strcmp(lastFound.Asked, name) != 0) {
        return false;
    }
    if (Present(directory, lastFound.Found)) return true;
    lastFound.Valid = false;
    return false;
}

// The name in capitals, as DOS stores it: of all the spellings of a name it
// is the lowest in byte order, so where it exists it is the answer and the
// directory need not be read.
bool CapitalsPresent(const char* directory, const char* name, char* found)
{
    std::size_t i = 0;
    for (; name[i] != '\0'; ++i) {
        found[i] = name[i] >= 'a' && name[i] <= 'z' ? static_cast<char>(name[i] - 'a' + 'A') : name[i];
    }
    found[i] = '\0';
    return std::strcmp(found, name) != 0 && Present(directory, found);
}

void Remember(const char* directory, const char* name, const char* found)
{
    lastFound.Valid = std::strlen(directory) < sizeof lastFound.Directory;
    if (!lastFound.Valid) return;
    std::strcpy(lastFound.Directory, directory);
    std::strcpy(lastFound.Asked, name);
    std::strcpy(lastFound.Found, found);
}

// The entries straight from the system, in large blocks (fewer calls on a
// large directory); static, so that neither the frame nor the heap holds it.
alignas(dirent) char entries[32 * 1024];

} // namespace

bool HostFindNameInAnyCase(const char* directory, const char* name, char* found)
{
    if (std::strlen(name) > 255) return false;
    if (StillFound(directory, name)) {
        std::strcpy(found, lastFound.Found);
        return true;
    }
    if (CapitalsPresent(directory, name, found)) {
        Remember(directory, name, found);
        return true;
    }
    // openat: musl's open adds a call to set close-on-exec.
    const int fd = openat(AT_FDCWD, directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool any = false;
    for (;;) {
        const ssize_t length = HostRetryOnInterrupt(
            [&] { return getdents64(fd, reinterpret_cast<dirent*>(entries), sizeof entries); });
        if (length <= 0) break;
        for (ssize_t offset = 0; offset < length;) {
            const auto* entry = reinterpret_cast<const dirent*>(entries + offset);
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
    if (any) Remember(directory, name, found);
    return any;
}
