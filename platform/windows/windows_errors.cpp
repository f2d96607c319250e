// SPDX-License-Identifier: MIT
// Windows errors in the platform's one numbering. Windows kept the DOS and
// OS/2 numbers of the failures they have in common (2, 3, 4, 5, 32, ...);
// the others are told apart only where the runtime's callers could tell
// them apart, and the rest are a general failure.
#include "platform/windows/windows_internal.h"

std::uint16_t WindowsErrorNumber(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND: return PlatformError::FileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_DIRECTORY: return PlatformError::PathNotFound;
    case ERROR_TOO_MANY_OPEN_FILES: return PlatformError::TooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_CURRENT_DIRECTORY:
    case ERROR_CANNOT_MAKE: return PlatformError::AccessDenied;
    case ERROR_INVALID_HANDLE: return PlatformError::InvalidHandle;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return PlatformError::NotEnoughMemory;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS: return PlatformError::SharingViolation;
    case ERROR_INVALID_PARAMETER: return PlatformError::InvalidParameter;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW:
    case ERROR_INVALID_NAME: return PlatformError::FilenameExceedsRange;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return PlatformError::GeneralFailure;
    default: return PlatformError::GeneralFailure;
    }
}
