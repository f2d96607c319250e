// SPDX-License-Identifier: MIT
// Function 7F2Bh: open a file with DOS access and sharing codes.
//
// A refused open leaves the file exactly as it was: the file is opened
// without truncation, locked, checked, and only then emptied.
#include "platform/host_internal.h"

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

// The directory part of a path ("." for a bare name), into `directory`.
bool DirectoryOf(const char* path, char* directory, std::size_t size)
{
    const char* slash = std::strrchr(path, '/');
    if (slash == nullptr) {
        std::strcpy(directory, ".");
        return true;
    }
    const std::size_t length = slash == path ? 1 : static_cast<std::size_t>(slash - path);
    if (length >= size) return false;
    std::memcpy(directory, path, length);
    directory[length] = '\0';
    return true;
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

// A new file is made unnamed, locked, and only then given its name, so
// that no other opener can see it before the lock is held. -1 with errno
// EOPNOTSUPP where the file system cannot make unnamed files.
int CreateLocked(const char* path, int access, int lock)
{
    char directory[PATH_MAX];
    if (!DirectoryOf(path, directory, sizeof directory)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    int fd;
    do {
        fd = open(directory, O_TMPFILE | access | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (errno == EISDIR || errno == EINVAL) errno = EOPNOTSUPP;
        return -1;
    }
    if (lock != 0) flock(fd, lock | LOCK_NB); // nobody else can see the file yet
    if (!Link(fd, path)) {
        const int error = errno;
        close(fd);
        errno = error == ENOENT || error == EPERM ? EOPNOTSUPP : error;
        return -1;
    }
    return fd;
}

// Opens an existing file, or creates a missing one when asked to. `locked`
// tells whether the lock is held already (a file created here).
int OpenOrCreate(const char* path, int flags, bool create, int lock, bool& created, bool& locked)
{
    created = false;
    locked = false;
    bool unnamedFiles = true;
    for (int attempt = 0;; ++attempt) {
        int fd = open(path, flags);
        if (fd >= 0) return fd;
        if (errno == EINTR) continue;
        if (errno != ENOENT || !create) return -1;
        if (unnamedFiles) {
            fd = CreateLocked(path, flags & O_ACCMODE, lock);
            if (fd >= 0) {
                created = true;
                locked = true;
                return fd;
            }
            if (errno == EOPNOTSUPP) unnamedFiles = false;
            else if (errno != EEXIST) return -1;
            // A name that exists but cannot be opened (a link to nowhere)
            // ends up below, where the last attempt follows the link.
            if (attempt >= 8) unnamedFiles = false;
            continue;
        }
        const int exclusive = attempt < 16 ? O_EXCL : 0;
        fd = open(path, flags | O_CREAT | exclusive, 0666);
        if (fd >= 0) {
            created = exclusive != 0;
            return fd;
        }
        if (errno == EINTR || errno == EEXIST) continue;
        return -1;
    }
}

bool TakeLock(int fd, int operation)
{
    if (operation == 0) return true;
    for (;;) {
        if (flock(fd, operation | LOCK_NB) == 0) return true;
        if (errno != EINTR) return false;
    }
}

} // namespace

void HostOpen(Registers& registers)
{
    const char* name = reinterpret_cast<const char*>(registers.Edx);
    const std::uint32_t flags = static_cast<std::uint32_t>(registers.Ecx);
    char path[PATH_MAX];
    if (!HostPathFromName(name, path, sizeof path)) return FailOpen(registers, PlatformError::FilenameExceedsRange);
    if (path[0] == '\0') return FailOpen(registers, PlatformError::FileNotFound);

    const int access = AccessFlags(flags & OpenAccessMask);
    if (access < 0) return FailOpen(registers, PlatformError::InvalidAccess);
    const bool writing = access != O_RDONLY;
    const bool create = (flags & OpenCreateIfMissing) != 0 && writing;
    const bool truncate = (flags & OpenTruncate) != 0 && writing;

    // O_NONBLOCK keeps a FIFO of the name from stalling the open; it has
    // no effect on a disk file and is cleared for anything else.
    bool created = false;
    bool locked = false;
    const int lock = LockOperation(flags & OpenShareMask);
    const int fd = OpenOrCreate(path, access | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, create, lock, created, locked);
    if (fd < 0) return FailOpen(registers, HostErrorNumber(errno, path));
    auto refuse = [&](std::uint16_t number) {
        close(fd);
        FailOpen(registers, number);
    };

    if (!locked && !TakeLock(fd, lock)) {
        return refuse(errno == EWOULDBLOCK ? PlatformError::SharingViolation : HostErrorNumber(errno));
    }
    struct stat status{};
    if (created) {
        status.st_mode = S_IFREG; // just made: an empty disk file
    } else {
        if (fstat(fd, &status) != 0) return refuse(HostErrorNumber(errno));
        if (!S_ISREG(status.st_mode)) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    }
    if (S_ISDIR(status.st_mode)) return refuse(PlatformError::AccessDenied);
    if (writing && !created && S_ISREG(status.st_mode)) {
        // The read-only attribute binds every user, the superuser included.
        if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return refuse(PlatformError::AccessDenied);
        // A file the directory search cannot see is never silently replaced.
        constexpr std::uint8_t unseen = FileAttribute::Hidden | FileAttribute::System;
        if (truncate && (HostDosAttributes(fd, status) & unseen) != 0) return refuse(PlatformError::AccessDenied);
    }
    if (truncate && !created && S_ISREG(status.st_mode) && status.st_size != 0) {
        while (ftruncate(fd, 0) != 0) {
            if (errno != EINTR) return refuse(HostErrorNumber(errno));
        }
    }
    // Handles are 16-bit numbers, 0xFFFF meaning none.
    if (fd >= 0xFFFF) return refuse(PlatformError::TooManyOpenFiles);
    HostRememberHandle(fd, status);
    Succeed(registers, static_cast<std::uintptr_t>(fd));
}
