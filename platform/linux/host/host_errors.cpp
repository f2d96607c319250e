// SPDX-License-Identifier: MIT
// POSIX failures in the platform's one numbering.
#include "platform/linux/host_helpers.h"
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
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY: return PlatformError::AccessDenied;
    case EBADF: return PlatformError::InvalidHandle;
    case ENOMEM: return PlatformError::NotEnoughMemory;
    case ENAMETOOLONG: return PlatformError::FilenameExceedsRange;
    default: return PlatformError::GeneralFailure;
    }
}
