// What a write handle owes its file: the cut that emptying it at the open
// would have made, and the removal of a file the handle made but could not
// fill.
//
// Emptying a file when it is opened leaves it empty until the close writes
// it again: a run that is killed, or whose write is refused, loses what the
// file held. So the open keeps the old bytes, the writes overwrite them from
// the start, and only the close cuts off what is left of them.
#include "platform/host_internal.h"

#include <cerrno>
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
// open; a handle beyond the table's room is simply never removed.
struct FreshName {
    int Fd = -1;
    dev_t Device = 0;
    ino_t Inode = 0;
    char Path[4096] = {};
};
constexpr int FreshRoom = 4;
FreshName FreshNames[FreshRoom];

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
    while (ftruncate(fd, length) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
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

void HostNoteCreated(int fd, const char* path, const struct stat& status)
{
    WriteState* state = StateOf(fd);
    if (state == nullptr) return;
    for (FreshName& entry : FreshNames) {
        if (entry.Fd >= 0) continue;
        if (std::strlen(path) >= sizeof entry.Path) return;
        entry.Fd = fd;
        entry.Device = status.st_dev;
        entry.Inode = status.st_ino;
        std::strcpy(entry.Path, path);
        state->Fresh = true;
        return;
    }
}

void HostNoteWrite(int fd, std::size_t asked, std::size_t written)
{
    WriteState* state = StateOf(fd);
    if (state == nullptr) return;
    const bool failed = written < asked;
    if (failed) state->WriteFailed = true;
    state->End += static_cast<off_t>(written);
    if (asked > 0 && !state->Written) {
        state->Written = true;
        state->FirstWriteFailed = failed;
    }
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
            if (state->FirstWriteFailed) RemoveFreshName(*entry);
            entry->Fd = -1;
        }
    }
    *state = WriteState{};
}
