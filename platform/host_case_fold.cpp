// Names in any ASCII case. DOS and OS/2 names ignore case, so a file brought
// over from them may be spelt "COUNTL.CFG" where the program asks for
// "countl.cfg". Looked for only when the exact name is missing.
#include "platform/host_internal.h"

#include <cstring>
#include <dirent.h>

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
    DIR* stream = opendir(directory);
    if (stream == nullptr) return false;
    bool any = false;
    // Of several spellings the lowest in byte order, so that the choice does
    // not depend on the order of the directory.
    while (const dirent* entry = readdir(stream)) {
        if (!SameInAnyCase(entry->d_name, name)) continue;
        if (any && std::strcmp(entry->d_name, found) >= 0) continue;
        std::strcpy(found, entry->d_name);
        any = true;
    }
    closedir(stream);
    return any;
}
