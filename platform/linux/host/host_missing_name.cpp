// SPDX-License-Identifier: MIT
// The name a search of one exact name last found missing, until the run's
// next open.
//
// A run that finds no file and then opens the name to create it may find
// the file there by then: another run made it in between, and may have
// stored a count in it since. Emptying that file would lose what the other
// run stored, so the open that was to create the file is refused as the
// file being another's (host_open.cpp).
#include "platform/linux/host/host_internal.h"

#include <cstring>
#include <strings.h>

namespace {

// The flag lies apart from the name, so that an open after a search that
// found its file does not touch the name's page.
bool Noted = false;
char MissingPath[4096];

} // namespace

void HostNoteNameMissing(const char* path)
{
    if (std::strlen(path) >= sizeof MissingPath) return;
    std::strcpy(MissingPath, path);
    Noted = true;
}

bool HostTakeMissingNote(const char* path)
{
    if (!Noted) return false;
    Noted = false;
    // The search looks for the name in any case.
    return strcasecmp(MissingPath, path) == 0;
}
