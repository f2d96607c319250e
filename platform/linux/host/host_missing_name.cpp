// SPDX-License-Identifier: MIT
// What a search of one exact name last found out about it, until the run's
// next open: that the name is missing, or that the look-up itself failed.
//
// A run that finds no file and then opens the name to create it may find
// the file there by then: another run made it in between, and may have
// stored a count in it since. Emptying that file would lose what the other
// run stored, so the open that was to create the file is refused as the
// file being another's (host_open.cpp).
//
// Only "not found" makes a name missing. A look-up that failed otherwise (an
// I/O error, no memory, no right to look) says nothing about the file, which
// may well hold a count: the open that would create it over whatever is there
// is refused with the look-up's own failure.
#include "platform/linux/host/host_internal.h"

#include <cstring>
#include <strings.h>

namespace {

// The flag lies apart from the name, so that an open after a search that
// found its file does not touch the name's page.
bool Noted = false;
HostLookupNote Note;
char NotedPath[4096];

void NoteName(const char* path, HostLookupNote note)
{
    if (std::strlen(path) >= sizeof NotedPath) return;
    std::strcpy(NotedPath, path);
    Note = note;
    Noted = true;
}

} // namespace

void HostNoteNameMissing(const char* path, bool spellingsMissing)
{
    NoteName(path, HostLookupNote{.FoundMissing = true, .SpellingsMissing = spellingsMissing});
}

void HostNoteLookupFailed(const char* path, std::uint16_t number)
{
    NoteName(path, HostLookupNote{.Failure = number});
}

HostLookupNote HostTakeLookupNote(const char* path)
{
    if (!Noted) return {};
    Noted = false;
    // The search looks for the name in any case.
    return strcasecmp(NotedPath, path) == 0 ? Note : HostLookupNote{};
}
