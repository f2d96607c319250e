// SPDX-License-Identifier: MIT
// POSIX failures in the platform's one numbering.
#include "platform/linux/posix_helpers.h"
#include "platform/linux/host/host_internal.h"

#include <cerrno>
#include <sys/stat.h>

namespace {

// ENOENT means a missing directory on the way (3) when the path's directory
// part does not exist, else a missing file (2).
bool DirectoryPartMissing(const char* path)
{
    // A bare name is in the current directory, which is there.
    if (HostNamePart(path) == path) return false;
    char directory[4096];
    if (!HostDirectoryOf(path, directory, sizeof directory)) return false;
    struct stat status;
    if (stat(directory, &status) != 0) return errno == ENOENT || errno == ENOTDIR;
    return !S_ISDIR(status.st_mode);
}

// A directory that was removed while a process still stands in it has no
// link left. Nothing can be created in it: a plain create answers ENOENT,
// an unnamed one EPERM on some file systems; either way no such file is
// there to be found.
bool DirectoryRemoved(const char* path)
{
    char directory[4096];
    if (!HostDirectoryOf(path, directory, sizeof directory)) return false;
    struct stat status;
    return stat(directory, &status) == 0 && S_ISDIR(status.st_mode) && status.st_nlink == 0;
}

} // namespace

std::uint16_t HostErrorNumber(int error, const char* path)
{
    switch (error) {
    case ENOENT:
        return path != nullptr && DirectoryPartMissing(path) ? PlatformError::PathNotFound
                                                             : PlatformError::FileNotFound;
    case ENOTDIR: return PlatformError::PathNotFound;
    case EMFILE:
    case ENFILE: return PlatformError::TooManyOpenFiles;
    case EPERM:
        if (path != nullptr && DirectoryRemoved(path)) return PlatformError::FileNotFound;
        return PlatformError::AccessDenied;
    case EACCES:
    case EROFS:
    case EISDIR:
    case ETXTBSY: return PlatformError::AccessDenied;
    case EBADF: return PlatformError::InvalidHandle;
    case ENOMEM: return PlatformError::NotEnoughMemory;
    case ENAMETOOLONG: return PlatformError::FilenameExceedsRange;
    default: return PlatformError::GeneralFailure;
    }
}
