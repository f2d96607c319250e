// SPDX-License-Identifier: MIT
// The name a search of one exact name found missing, kept until the run's
// next open, which takes the note: a run that found its file missing and
// then, creating it, finds it there after all, was overtaken by another run
// that created it meanwhile. Its open then fails (32) rather than write
// over that run's count.
#include "platform/windows/windows_internal.h"

namespace {

bool Noted = false;
char Missing[MAX_PATH];

bool SameName(const char* a, const char* b)
{
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        const char x = (*a >= 'a' && *a <= 'z') ? static_cast<char>(*a - 32) : *a;
        const char y = (*b >= 'a' && *b <= 'z') ? static_cast<char>(*b - 32) : *b;
        if (x != y) return false;
    }
    return *a == *b;
}

} // namespace

void WindowsNoteNameMissing(const char* name)
{
    const DWORD length = GetFullPathNameA(name, sizeof Missing, Missing, nullptr);
    Noted = length > 0 && length < sizeof Missing;
}

bool WindowsTakeMissingNote(const char* fullName)
{
    const bool missing = Noted && SameName(Missing, fullName);
    Noted = false;
    return missing;
}
