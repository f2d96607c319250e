// SPDX-License-Identifier: MIT
// What a write handle owes its file: the cut that emptying it at the open
// would have made, and the name of a file the handle made, given only once
// the file holds its first bytes.
//
// Emptying a file when it is opened leaves it empty until the close writes
// it again: a run that is killed, or whose write is refused, loses what the
// file held. So the open keeps the old bytes, the writes overwrite them from
// the start, and only the close cuts off what is left of them.
#include "platform/linux/host_helpers.h"
#include "platform/linux/host/host_internal.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

struct WriteState {
    bool CutOwed = false;
    bool WriteFailed = false; // a write on the handle failed or came short
    bool Fresh = false;       // the handle created the file
    bool Written = false;     // a write of at least one byte was made
    bool FirstWriteFailed = false;
    off_t OldSize = 0;
    off_t End = 0; // the end of what was written, from the start of the file
};

constexpr int TrackedHandles = 256;
WriteState States[TrackedHandles];

// Names of the files the handles created, kept only while such a handle is
// open. A handle beyond the table's room gets its name at once and is never
// removed.
// The names lie apart from the small records, so that looking for a
// handle's record touches no more memory than the records take.
struct FreshName {
    int Fd = -1;
    bool Named = false;
    bool Abandoned = false; // unnamed, and never to be named
    dev_t Device = 0;
    ino_t Inode = 0;
    char* Path = nullptr;
};
constexpr int FreshRoom = 4;
constexpr std::size_t FreshPathRoom = 4096;
char FreshPaths[FreshRoom][FreshPathRoom];
FreshName FreshNames[FreshRoom] = {{.Path = FreshPaths[0]}, {.Path = FreshPaths[1]}, {.Path = FreshPaths[2]},
                                   {.Path = FreshPaths[3]}};

WriteState* StateOf(int fd) { return fd >= 0 && fd < TrackedHandles ? &States[fd] : nullptr; }

FreshName* FreshNameOf(int fd)
{
    for (FreshName& entry : FreshNames) {
        if (entry.Fd == fd) return &entry;
    }
    return nullptr;
}

bool Cut(int fd, off_t length)
{
    return HostRetryOnInterrupt([&] { return ftruncate(fd, length); }) == 0;
}

bool Link(int fd, const char* path)
{
    if (linkat(fd, "", AT_FDCWD, path, AT_EMPTY_PATH) == 0) return true;
    if (errno != ENOENT && errno != EPERM) return false;
    // Without the right to link by handle, through the handle's name.
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    return linkat(AT_FDCWD, self, AT_FDCWD, path, AT_SYMLINK_FOLLOW) == 0;
}

// Only while the name still refers to the very file the handle made: a name
// that someone replaced in the meantime is theirs.
void RemoveFreshName(FreshName& entry)
{
    struct stat named;
    if (fstatat(AT_FDCWD, entry.Path, &named, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (named.st_dev != entry.Device || named.st_ino != entry.Inode) return;
    unlink(entry.Path);
}

} // namespace

void HostForgetWrites(int fd)
{
    if (WriteState* state = StateOf(fd)) *state = WriteState{};
    if (FreshName* entry = FreshNameOf(fd)) entry->Fd = -1;
}

bool HostOweCut(int fd, off_t size)
{
    WriteState* state = StateOf(fd);
    if (state == nullptr) return false;
    state->CutOwed = true;
    state->OldSize = size;
    return true;
}

void HostNoteCreated(int fd, const char* path, const struct stat& status, bool named)
{
    WriteState* state = StateOf(fd);
    for (FreshName& entry : FreshNames) {
        if (state == nullptr || entry.Fd >= 0 || std::strlen(path) >= FreshPathRoom) continue;
        entry.Fd = fd;
        entry.Device = status.st_dev;
        entry.Inode = status.st_ino;
        entry.Named = named;
        entry.Abandoned = false;
        std::strcpy(entry.Path, path);
        state->Fresh = true;
        return;
    }
    if (!named) Link(fd, path); // nowhere to keep the name until later
}

std::uint16_t HostNoteWrite(int fd, std::size_t asked, std::size_t written)
{
    WriteState* state = StateOf(fd);
    if (state == nullptr) return 0;
    const bool failed = written < asked;
    if (failed) state->WriteFailed = true;
    state->End += static_cast<off_t>(written);
    if (asked == 0 || state->Written) return 0;
    state->Written = true;
    state->FirstWriteFailed = failed;
    if (!state->Fresh) return 0;
    FreshName* entry = FreshNameOf(fd);
    if (entry == nullptr || entry->Named) return 0;
    // A file whose first bytes could not all be written never gets its name:
    // the next opener finds no file rather than an empty or partial one.
    if (failed) {
        entry->Abandoned = true;
        return 0;
    }
    if (Link(fd, entry->Path)) {
        entry->Named = true;
        return 0;
    }
    entry->Abandoned = true;
    return errno == EEXIST ? PlatformError::SharingViolation : HostErrorNumber(errno);
}

bool HostSettleCut(int fd)
{
    WriteState* state = StateOf(fd);
    if (state == nullptr || !state->CutOwed) return true;
    state->CutOwed = false;
    return state->End >= state->OldSize || Cut(fd, state->End);
}

void HostFinishWrites(int fd)
{
    WriteState* state = StateOf(fd);
    if (state == nullptr) return;
    // After a failed write the file keeps what the writes left and the old
    // bytes behind them: for a count, the old count whole.
    if (state->CutOwed && !state->WriteFailed && state->End < state->OldSize) Cut(fd, state->End);
    if (state->Fresh) {
        if (FreshName* entry = FreshNameOf(fd)) {
            // Closed without a byte written: an empty file, as asked for.
            if (!entry->Named && !entry->Abandoned) Link(fd, entry->Path);
            if (entry->Named && state->FirstWriteFailed) RemoveFreshName(*entry);
            entry->Fd = -1;
        }
    }
    *state = WriteState{};
}
