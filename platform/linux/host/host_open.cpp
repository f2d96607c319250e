// SPDX-License-Identifier: MIT
// Function 7F2Bh: open a file with DOS access and sharing codes.
//
// A refused open leaves the file exactly as it was: the file is opened
// without truncation, locked and checked, all on the handle, so that what is
// checked is what is opened. Only then is it emptied, and a write-only
// handle does not even do that: it owes the cut to its close (see
// host_handle_record.cpp). An open that would write over what another run
// stored since this run looked is refused (host_last_seen.cpp,
// host_missing_name.cpp).
#include "platform/linux/posix_helpers.h"
#include "platform/linux/host/host_internal.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void FailOpen(Registers& registers, std::uint16_t number)
{
    registers.Carry = true;
    registers.Eax = EmxFailure;
    registers.Ecx = number;
}

int AccessFlags(std::uint32_t access)
{
    switch (access) {
    case 0: return O_RDONLY;
    case 1: return O_WRONLY;
    case 2: return O_RDWR;
    default: return -1;
    }
}

// Sharing codes as advisory locks between all openers through this runtime:
// deny read-write (1), deny read (3) and compatibility (0) exclude every
// other opener; deny write (2) admits other deny-write openers; deny none
// (4) takes no lock.
int LockOperation(std::uint32_t share)
{
    switch (share) {
    case 0x00:
    case 0x10:
    case 0x30: return LOCK_EX;
    case 0x20: return LOCK_SH;
    default: return 0;
    }
}

HostOr<> TakeLock(int fd, int operation)
{
    if (operation == 0 || HostRetryOnInterrupt([&] { return flock(fd, operation | LOCK_NB); }) == 0) return {};
    return errno == EWOULDBLOCK ? HostError{PlatformError::SharingViolation} : HostFailure(errno);
}

// What the caller asked for, from the flags of 7F2Bh.
struct OpenRequest {
    int Access; // O_RDONLY, O_WRONLY or O_RDWR
    bool Writing;
    bool Create;
    bool Truncate;
    int Lock;
};

HostOr<OpenRequest> RequestOf(std::uint32_t flags)
{
    const int access = AccessFlags(flags & OpenAccessMask);
    if (access < 0) return HostError{PlatformError::InvalidAccess};
    const bool writing = access != O_RDONLY;
    return OpenRequest{
        .Access = access,
        .Writing = writing,
        .Create = (flags & OpenCreateIfMissing) != 0 && writing,
        .Truncate = (flags & OpenTruncate) != 0 && writing,
        .Lock = LockOperation(flags & OpenShareMask),
    };
}

// The status of what was opened, when it is a file or a device; a device
// handle then blocks, as the runtime expects of it.
HostOr<> CheckKind(const HostOpenedName& opened, struct stat& status)
{
    if (opened.Created) {
        status = opened.Status; // just made: an empty disk file
        return {};
    }
    if (fstat(opened.Fd, &status) != 0) return HostFailure(errno);
    // A FIFO, a socket or a block device is no file of this system.
    if (S_ISDIR(status.st_mode) || HostIsNoFile(status.st_mode)) return HostError{PlatformError::AccessDenied};
    if (!S_ISREG(status.st_mode)) fcntl(opened.Fd, F_SETFL, fcntl(opened.Fd, F_GETFL) & ~O_NONBLOCK);
    return {};
}

// Whether an existing disk file may be written through this handle.
HostOr<> CheckWriteAllowed(const OpenRequest& request, int fd, const struct stat& status)
{
    constexpr HostError denied{PlatformError::AccessDenied};
    // The read-only attribute binds every user, the superuser included.
    if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return denied;
    // Another name of someone else's file is no way to write it.
    if (status.st_nlink > 1 && status.st_uid != HostEffectiveUser()) return denied;
    // A file the directory search cannot see is never silently replaced.
    constexpr std::uint8_t unseen = FileAttribute::Hidden | FileAttribute::System;
    if (request.Truncate && (HostDosAttributes(fd, status) & unseen) != 0) return denied;
    return {};
}

// The emptying asked for: a read-write handle may read the file at once,
// so it must be empty now; a write-only one owes the cut to its close.
HostOr<> EmptyFile(const OpenRequest& request, int fd, const struct stat& status)
{
    if (request.Access == O_WRONLY) {
        HostOweCut(fd, status.st_size);
        return {};
    }
    if (HostRetryOnInterrupt([&] { return ftruncate(fd, 0); }) == 0) return {};
    return HostFailure(errno);
}

// Everything the open checks and does on the handle, once it is open.
// What the run knew of the file before this open: that its last search
// found no file of this name, and what it last saw of a file.
struct EarlierLook {
    bool FoundMissing = false;
    bool AnySeen = false;
    HostSeenFile Seen;
};

// Whether an existing file the open writes may be written by this run.
HostOr<> CheckNotStale(const OpenRequest& request, const EarlierLook& earlier, int fd, const struct stat& status,
                       const char* path)
{
    constexpr HostError theirs{PlatformError::SharingViolation};
    // Made by someone else since the search: theirs, not to be emptied.
    if (request.Create && earlier.FoundMissing) return theirs;
    // Stored by someone else since this run saw it.
    if (request.Lock != 0 && earlier.AnySeen && !HostUnchangedSinceSeen(fd, status, earlier.Seen, path)) return theirs;
    return {};
}

// A store in place over the very file the run read, checked unchanged
// since: what it read is what the store writes over, to go back should the
// store fail part-way.
void KeepOldBytes(const OpenRequest& request, const EarlierLook& earlier, int fd, const struct stat& status,
                  const char* path)
{
    const HostSeenFile& seen = earlier.Seen;
    if (request.Access != O_WRONLY || request.Lock == 0 || !earlier.AnySeen || seen.ByteCount == 0) return;
    if (seen.Device != status.st_dev || seen.Inode != status.st_ino || seen.Size != status.st_size) return;
    if (seen.NameHash != HostNameHash(path)) return;
    HostOldBytes old;
    old.Known = true;
    old.Count = seen.ByteCount;
    old.Size = status.st_size;
    std::memcpy(old.Bytes, seen.Bytes, seen.ByteCount);
    HostKeepOldBytes(fd, old);
}

HostOr<> SettleOpened(const OpenRequest& request, const HostOpenedName& opened, const EarlierLook& earlier)
{
    const int fd = opened.Fd;
    // Handles are 16-bit numbers, 0xFFFF meaning none.
    const HostOr<> recorded = fd >= 0xFFFF ? HostError{PlatformError::TooManyOpenFiles} : HostOpenRecord(fd);
    if (recorded.Failed()) {
        if (opened.Created) HostAbandonCreated(opened);
        return recorded;
    }
    if (opened.Created) {
        if (const HostOr<> noted = HostNoteCreated(fd, opened); noted.Failed()) return noted;
    }
    if (!opened.Locked) {
        if (const HostOr<> locked = TakeLock(fd, request.Lock); locked.Failed()) return locked;
    }
    struct stat status{};
    if (const HostOr<> kind = CheckKind(opened, status); kind.Failed()) return kind;
    const bool existingFile = !opened.Created && S_ISREG(status.st_mode);
    if (request.Writing && existingFile) {
        if (const HostOr<> allowed = CheckWriteAllowed(request, fd, status); allowed.Failed()) return allowed;
        if (const HostOr<> fresh = CheckNotStale(request, earlier, fd, status, opened.Path); fresh.Failed()) return fresh;
    }
    if (request.Truncate && existingFile && status.st_size != 0) {
        if (const HostOr<> emptied = EmptyFile(request, fd, status); emptied.Failed()) return emptied;
        KeepOldBytes(request, earlier, fd, status, opened.Path);
    }
    HostNoteKind(fd, status, request.Writing && (opened.Created || request.Truncate), opened.Path);
    return {};
}

// O_NONBLOCK keeps a FIFO of the name from stalling the open; it has no
// effect on a disk file and is cleared for a device.
constexpr int OpenFlags(int access) { return access | O_CLOEXEC | O_NOCTTY | O_NONBLOCK; }

HostOr<int> OpenHandle(const char* name, std::uint32_t flags)
{
    HostOpenedName& opened = HostNamesOfThisCall().Open;
    if (const HostOr<> path = HostPathFromName(name, opened.Path, sizeof opened.Path); path.Failed()) {
        return path.Failure();
    }
    if (opened.Path[0] == '\0') return HostError{PlatformError::FileNotFound};
    EarlierLook earlier;
    const HostLookupNote note = HostTakeLookupNote(opened.Path);
    earlier.FoundMissing = note.FoundMissing;
    earlier.AnySeen = HostTakeSeen(earlier.Seen);
    const HostOr<OpenRequest> asked = RequestOf(flags);
    if (asked.Failed()) return asked.Failure();
    const OpenRequest& request = asked.Value;
    // The search could not tell whether the file is there: a create now
    // might empty a file that holds a count, so it fails as the look-up did.
    if (request.Create && note.Failure != 0) return HostError{note.Failure};
    // A store over the file this run has seen reads the file's first bytes
    // back through its own handle (host_last_seen.cpp), so a write-only one
    // opens to read as well where the file allows it; the handle still
    // refuses the caller's reads.
    const bool readBack =
        request.Access == O_WRONLY && request.Lock != 0 && earlier.AnySeen && earlier.Seen.ByteCount != 0;
    // A search that found the name missing read the directory for every
    // other spelling of it just before: the open does not read it again. A
    // spelling made since is missed as one made after the open's own read
    // would be; another run makes the file in the spelling asked, which the
    // open's first look sees.
    HostOr<> found = HostOpenName(OpenFlags(readBack ? O_RDWR : request.Access), request.Create, request.Lock, opened,
                                  note.SpellingsMissing);
    if (found.Failed() && readBack && found.Error == PlatformError::AccessDenied) {
        // A file this user may only write: opened as asked, by the name as given.
        static_cast<void>(HostPathFromName(name, opened.Path, sizeof opened.Path)); // it fitted above
        found = HostOpenName(OpenFlags(request.Access), request.Create, request.Lock, opened, note.SpellingsMissing);
    }
    if (found.Failed()) return found.Failure();
    if (const HostOr<> settled = SettleOpened(request, opened, earlier); settled.Failed()) {
        HostForgetRecord(opened.Fd);
        close(opened.Fd);
        return settled.Failure();
    }
    if (readBack) HostRefuseReads(opened.Fd);
    return opened.Fd;
}

} // namespace

void HostOpen(Registers& registers)
{
    const HostOr<int> fd =
        OpenHandle(reinterpret_cast<const char*>(registers.Edx), static_cast<std::uint32_t>(registers.Ecx));
    if (fd.Failed()) return FailOpen(registers, fd.Error);
    Succeed(registers, static_cast<std::uintptr_t>(fd.Value));
}
