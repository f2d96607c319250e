// SPDX-License-Identifier: MIT
// Function 7F2Bh: open a file with DOS access and sharing codes.
//
// A refused open leaves the file exactly as it was: the file is opened
// without truncation, locked and checked, all on the handle, so that what is
// checked is what is opened. Only then is it emptied, and a write-only
// handle does not even do that: it owes the cut to its close (see
// host_write_state.cpp).
#include "platform/linux/host_helpers.h"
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

bool TakeLock(int fd, int operation)
{
    return operation == 0 || HostRetryOnInterrupt([&] { return flock(fd, operation | LOCK_NB); }) == 0;
}

} // namespace

void HostOpen(Registers& registers)
{
    const char* name = reinterpret_cast<const char*>(registers.Edx);
    const std::uint32_t flags = static_cast<std::uint32_t>(registers.Ecx);
    HostOpenedName opened;
    if (!HostPathFromName(name, opened.Path, sizeof opened.Path)) {
        return FailOpen(registers, PlatformError::FilenameExceedsRange);
    }
    if (opened.Path[0] == '\0') return FailOpen(registers, PlatformError::FileNotFound);

    const int access = AccessFlags(flags & OpenAccessMask);
    if (access < 0) return FailOpen(registers, PlatformError::InvalidAccess);
    const bool writing = access != O_RDONLY;
    const bool create = (flags & OpenCreateIfMissing) != 0 && writing;
    const bool truncate = (flags & OpenTruncate) != 0 && writing;

    // O_NONBLOCK keeps a FIFO of the name from stalling the open; it has
    // no effect on a disk file and is cleared for a device.
    const int lock = LockOperation(flags & OpenShareMask);
    if (!HostOpenName(access | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, create, lock, opened)) {
        return FailOpen(registers, HostErrorNumber(errno, opened.Path));
    }
    const int fd = opened.Fd;
    const bool created = opened.Created;
    auto refuse = [&](std::uint16_t number) {
        close(fd);
        FailOpen(registers, number);
    };

    if (!opened.Locked && !TakeLock(fd, lock)) {
        return refuse(errno == EWOULDBLOCK ? PlatformError::SharingViolation : HostErrorNumber(errno));
    }
    struct stat status{};
    if (created) {
        status = opened.Status; // just made: an empty disk file
    } else {
        if (fstat(fd, &status) != 0) return refuse(HostErrorNumber(errno));
        // A FIFO, a socket or a block device is no file of this system.
        if (S_ISDIR(status.st_mode) || HostIsNoFile(status.st_mode)) return refuse(PlatformError::AccessDenied);
        if (!S_ISREG(status.st_mode)) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    }
    if (writing && !created && S_ISREG(status.st_mode)) {
        // The read-only attribute binds every user, the superuser included.
        if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return refuse(PlatformError::AccessDenied);
        // Another name of someone else's file is no way to write it.
        if (status.st_nlink > 1 && status.st_uid != HostEffectiveUser()) return refuse(PlatformError::AccessDenied);
        // A file the directory search cannot see is never silently replaced.
        constexpr std::uint8_t unseen = FileAttribute::Hidden | FileAttribute::System;
        if (truncate && (HostDosAttributes(fd, status) & unseen) != 0) return refuse(PlatformError::AccessDenied);
    }
    // Handles are 16-bit numbers, 0xFFFF meaning none.
    if (fd >= 0xFFFF) return refuse(PlatformError::TooManyOpenFiles);
    HostForgetWrites(fd);
    if (truncate && !created && S_ISREG(status.st_mode) && status.st_size != 0) {
        // A read-write handle may read the file at once: it must be empty.
        const bool deferred = access == O_WRONLY && HostOweCut(fd, status.st_size);
        if (!deferred && HostRetryOnInterrupt([&] { return ftruncate(fd, 0); }) != 0) {
            return refuse(HostErrorNumber(errno));
        }
    }
    if (created) HostNoteCreated(fd, opened.Path, status, opened.Named);
    HostRememberHandle(fd, status);
    Succeed(registers, static_cast<std::uintptr_t>(fd));
}
