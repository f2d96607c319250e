// SPDX-License-Identifier: MIT
// From a name to an open handle, without being led astray by the name.
//
// The last part of the name is opened without following a symbolic link.
// A link is followed only when its owner is the running user or the
// superuser, and then by what that very link holds (read through a handle
// on the link itself), so a link planted by someone else, or swapped in
// after an earlier look at the name, leads nowhere. A missing name is
// looked for in any case, then created: unnamed (or, where the file system
// cannot make unnamed files, under a name of its own) and locked, so no
// other opener can see it before the lock is held; it gets the asked name
// later.
#include "platform/linux/posix_helpers.h"
#include "platform/linux/host/host_internal.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

// Names are opened with openat throughout: musl's open sets close-on-exec
// with a second call, openat does not.
namespace {

// The directory of `path`; false with errno ENAMETOOLONG when it does
// not fit.
bool DirectoryOf(const char* path, char (&directory)[PATH_MAX])
{
    if (HostDirectoryOf(path, directory, sizeof directory)) return true;
    errno = ENAMETOOLONG;
    return false;
}

// How many links one open follows, as the system allows for a whole path.
constexpr int MostLinks = 8;
// Rounds of "missing, but someone made it meanwhile".
constexpr int MostAttempts = 32;

// A file the runtime creates always has its owner's read and write bits,
// whatever the umask: without the write bit the read-only rule would refuse
// every later write to it, without the read bit the owner could never read
// the count back.
bool GiveOwnerBits(int fd, struct stat& status)
{
    constexpr mode_t ownerReadWrite = S_IRUSR | S_IWUSR;
    if (fstat(fd, &status) != 0) return false;
    if ((status.st_mode & ownerReadWrite) == ownerReadWrite) return true;
    status.st_mode |= ownerReadWrite;
    return fchmod(fd, status.st_mode & 07777) == 0;
}

// The new file's handle once it has its owner's read and write bits; -1 with errno
// set, and the handle closed, when it cannot be given it.
int WithOwnerBits(int fd, struct stat& status)
{
    if (GiveOwnerBits(fd, status)) return fd;
    const int error = errno;
    close(fd);
    errno = error;
    return -1;
}

// A new file without a name: it gets the name at its close, once its bytes are there (see
// host_handle_record.cpp), so that no one ever sees it empty, and it is locked
// before anyone can see it at all. -1 with errno EOPNOTSUPP where the file
// system cannot make unnamed files.
int CreateUnnamed(const char* path, int access, int lock, struct stat& status)
{
    char directory[PATH_MAX];
    if (!DirectoryOf(path, directory)) return -1;
    const int fd = HostRetryOnInterrupt([&] { return openat(AT_FDCWD, directory, O_TMPFILE | access | O_CLOEXEC, 0666); });
    if (fd < 0) {
        if (errno == EISDIR || errno == EINVAL || errno == EOPNOTSUPP) errno = EOPNOTSUPP;
        return -1;
    }
    if (lock != 0) flock(fd, lock | LOCK_NB); // nobody else can see the file yet
    return WithOwnerBits(fd, status);
}

// Where unnamed files cannot be made: a file under a name of its own in the
// same directory, made exclusively and locked before its name is known to
// anyone; it takes the asked name at its close, as an unnamed one
// would (host_handle_record.cpp). `staging` receives its name.
int CreateStaged(const char* path, int flags, int lock, struct stat& status, char* staging, std::size_t size)
{
    char directory[PATH_MAX];
    if (!DirectoryOf(path, directory)) return -1;
    for (int attempt = 0; attempt < MostAttempts; ++attempt) {
        std::uint32_t unique = 0;
        if (getrandom(&unique, sizeof unique, GRND_NONBLOCK) != sizeof unique) {
            unique = static_cast<std::uint32_t>(getpid()) * 2654435761u + static_cast<std::uint32_t>(attempt);
        }
        const int written = std::snprintf(staging, size, "%s/.%s.%08x", directory, HostNamePart(path), unique);
        if (written < 0 || static_cast<std::size_t>(written) >= size) {
            errno = ENAMETOOLONG;
            return -1;
        }
        const int fd =
            HostRetryOnInterrupt([&] { return openat(AT_FDCWD, staging, flags | O_CREAT | O_EXCL | O_NOFOLLOW, 0666); });
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return -1;
        if (lock != 0) flock(fd, lock | LOCK_NB); // nobody else knows the name yet
        if (WithOwnerBits(fd, status) >= 0) return fd;
        const int error = errno;
        unlink(staging);
        errno = error;
        return -1;
    }
    errno = EEXIST;
    return -1;
}

// A run creating a file holds its directory's lock until the file has its
// name, so that another run about to create the same name either sees it
// named, or stops with the sharing violation at its open rather than at a
// write it was told had gone through. -1 with errno EWOULDBLOCK while
// another run creates there; -1 with another errno where the directory
// cannot be locked (the creation goes on without).
int ReserveCreation(const char* path)
{
    char directory[PATH_MAX];
    if (!DirectoryOf(path, directory)) return -1;
    const int fd = HostRetryOnInterrupt([&] { return openat(AT_FDCWD, directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0) return -1;
    if (HostRetryOnInterrupt([&] { return flock(fd, LOCK_EX | LOCK_NB); }) == 0) return fd;
    const int error = errno;
    close(fd);
    errno = error == EWOULDBLOCK ? EWOULDBLOCK : EINVAL;
    return -1;
}

// `path` is a symbolic link: replaces it with what the link holds, when the
// link may be followed. False with errno EACCES for a link of another user.
bool FollowLink(char* path, std::size_t size)
{
    const int link = openat(AT_FDCWD, path, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (link < 0) return errno == ENOENT; // gone meanwhile: look again
    struct stat status;
    char target[PATH_MAX];
    ssize_t length = -1;
    bool allowed = false;
    if (fstat(link, &status) == 0) {
        // Something else in its place meanwhile: look again.
        if (!S_ISLNK(status.st_mode)) {
            close(link);
            return true;
        }
        allowed = HostMayFollowLink(status);
        if (allowed) length = readlinkat(link, "", target, sizeof target - 1);
    }
    const int error = errno;
    close(link);
    if (!allowed) {
        errno = EACCES;
        return false;
    }
    if (length <= 0) {
        errno = length == 0 ? ENOENT : error;
        return false;
    }
    target[length] = '\0';
    // A relative target is relative to the link's directory.
    char directory[PATH_MAX];
    const bool relative = target[0] != '/' && std::strchr(path, '/') != nullptr;
    if (relative && !DirectoryOf(path, directory)) return false;
    const int written = relative ? std::snprintf(path, size, "%s/%s", directory, target)
                                 : std::snprintf(path, size, "%s", target);
    if (written < 0 || static_cast<std::size_t>(written) >= size) {
        errno = ENAMETOOLONG;
        return false;
    }
    return true;
}

// A FIFO without a reader or a socket refuses the open itself; neither is a
// file, so both are refused as such.
int NoDeviceError(const char* path)
{
    struct stat status;
    if (fstatat(AT_FDCWD, path, &status, AT_SYMLINK_NOFOLLOW) == 0 && HostIsNoFile(status.st_mode)) return EACCES;
    return ENXIO;
}

// The name in the case the directory stores it, when only that exists.
bool UseStoredSpelling(char* path, std::size_t size)
{
    char directory[PATH_MAX];
    if (!HostDirectoryOf(path, directory, sizeof directory)) return false;
    char* name = HostNamePart(path);
    char found[256];
    if (!HostFindNameInAnyCase(directory, name, found)) return false;
    if (static_cast<std::size_t>(name - path) + std::strlen(found) >= size) return false;
    std::strcpy(name, found);
    return true;
}

// The whole search; false with errno set when it fails.
bool OpenName(int flags, bool create, int lock, HostOpenedName& opened, bool spellingsMissing)
{
    opened.Fd = -1;
    opened.Created = false;
    opened.Locked = false;
    opened.Reservation = -1;
    bool reservationTried = false;
    bool unnamedFiles = true;
    bool spellingLookedFor = spellingsMissing; // the search looked in the directory already
    int links = 0;
    char asked[256] = {}; // the last part of the name as given, while another spelling is tried
    for (int attempt = 0; attempt < MostAttempts; ++attempt) {
        opened.Fd = HostRetryOnInterrupt([&] { return openat(AT_FDCWD, opened.Path, flags | O_NOFOLLOW); });
        if (opened.Fd >= 0) return true;
        switch (errno) {
        case ELOOP:
            if (++links > MostLinks) return false;
            if (!FollowLink(opened.Path, sizeof opened.Path)) return false;
            // From here on the name is the link's: a missing target is made as the link spells it.
            asked[0] = '\0';
            continue;
        case ENXIO: errno = NoDeviceError(opened.Path); return false;
        case ENOENT: break;
        default: return false;
        }
        char* name = HostNamePart(opened.Path);
        // Missing. The stored spelling of the name the caller gave; links
        // come from this host, where case counts.
        if (!spellingLookedFor && links == 0) {
            spellingLookedFor = true;
            if (std::strlen(name) < sizeof asked) {
                std::strcpy(asked, name);
                if (UseStoredSpelling(opened.Path, sizeof opened.Path)) continue;
            }
            errno = ENOENT;
        }
        if (!create) return false;
        // The spelling found may have gone again: the file is made as asked.
        if (asked[0] != '\0') std::strcpy(name, asked);
        if (!reservationTried) {
            reservationTried = true;
            opened.Reservation = ReserveCreation(opened.Path);
            if (opened.Reservation < 0 && errno == EWOULDBLOCK) return false;
            // Whoever created here before is done: the name once more.
            if (opened.Reservation >= 0) continue;
        }
        opened.Staging[0] = '\0'; // only now: the name's page is touched only by a run that creates
        opened.Fd = unnamedFiles ? CreateUnnamed(opened.Path, flags & O_ACCMODE, lock, opened.Status)
                                 : CreateStaged(opened.Path, flags, lock, opened.Status, opened.Staging,
                                                sizeof opened.Staging);
        if (opened.Fd >= 0) {
            opened.Created = true;
            opened.Locked = true;
            return true;
        }
        if (errno == EOPNOTSUPP && unnamedFiles) {
            unnamedFiles = false;
            --attempt;
            continue;
        }
        // Someone made the name meanwhile: open what is there now.
        if (errno != EEXIST) return false;
    }
    return false;
}

} // namespace

uid_t HostEffectiveUser()
{
    static const uid_t user = geteuid();
    return user;
}

bool HostMayFollowLink(const struct stat& link) { return link.st_uid == 0 || link.st_uid == HostEffectiveUser(); }

HostOr<> HostOpenName(int flags, bool create, int lock, HostOpenedName& opened, bool spellingsMissing)
{
    const bool found = OpenName(flags, create, lock, opened, spellingsMissing);
    const int error = errno;
    // The directory stays reserved only for a file created, until it has its name.
    if ((!found || !opened.Created) && opened.Reservation >= 0) {
        close(opened.Reservation);
        opened.Reservation = -1;
    }
    if (found) return {};
    if (error == EWOULDBLOCK) return HostError{PlatformError::SharingViolation};
    return HostFailure(error, opened.Path);
}
