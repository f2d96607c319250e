// SPDX-License-Identifier: MIT
// Function 7F2Bh, the emx open: a name, the access and sharing asked, and
// whether a missing file is created and an existing one rewritten.
//
// Files are opened with the sharing asked (the runtime asks for none), so
// that a second run, or any process holding the file open, makes the open
// fail with 32. An existing file is never emptied by the open: a rewrite
// goes in place and the close cuts it (windows_read_write.cpp); a missing
// one is created under a staging name and takes its name once its bytes
// are all there (windows_staging.cpp). A read-only, hidden or system file
// is not written (5), nor anything through a directory of that name. A
// file found where this run's search found none, or changed since the run
// read it, was made or stored by another run meanwhile: the open fails
// (32), so that no run that ends 0 goes uncounted.
#include "platform/windows/windows_internal.h"

namespace {

DWORD ShareOf(std::uint32_t flags)
{
    switch (flags & OpenShareMask) {
    case 0x10: return 0;                                    // deny reading and writing
    case 0x20: return FILE_SHARE_READ;                      // deny writing
    case 0x30: return FILE_SHARE_WRITE;                     // deny reading
    default: return FILE_SHARE_READ | FILE_SHARE_WRITE;     // deny none
    }
}

constexpr DWORD NotToWrite = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

void Fail(Registers& registers, std::uint16_t error)
{
    registers.Eax = EmxFailure;
    registers.Ecx = error;
}

bool CopyName(const char* from, char* to, std::size_t size)
{
    std::size_t i = 0;
    for (; from[i] != '\0'; ++i) {
        if (i + 1 >= size) return false;
        to[i] = from[i];
    }
    to[i] = '\0';
    return true;
}

} // namespace

void WindowsOpen(Registers& registers)
{
    const char* name = reinterpret_cast<const char*>(registers.Edx);
    const auto flags = static_cast<std::uint32_t>(registers.Ecx);
    const std::uint32_t access = flags & OpenAccessMask;
    const bool writes = access != OpenAccessRead;
    const bool rewrite = writes && (flags & OpenTruncate) != 0;

    char full[MAX_PATH];
    const DWORD length = GetFullPathNameA(name, sizeof full, full, nullptr);
    if (length == 0) {
        WindowsForgetSeen();
        return Fail(registers, WindowsLastError());
    }
    if (length >= sizeof full) {
        WindowsForgetSeen();
        return Fail(registers, PlatformError::FilenameExceedsRange);
    }
    const bool foundMissing = WindowsTakeMissingNote(full);
    const std::uint32_t handle = WindowsTakeSlot();
    if (handle == 0) {
        WindowsForgetSeen();
        return Fail(registers, PlatformError::TooManyOpenFiles);
    }
    WindowsHandleSlot& slot = *WindowsSlotOf(handle);
    static_cast<void>(CopyName(full, slot.Name, sizeof slot.Name));

    // A rewrite reads the file's first bytes before it writes them, to tell
    // whether another run stored since this one looked; the caller's own
    // reads on the handle are refused, as on a handle opened to write only.
    DWORD desired = access == OpenAccessRead ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    if (writes && !rewrite && access == OpenAccessWrite) desired = GENERIC_WRITE;
    slot.RefuseReads = access == OpenAccessWrite;
    HANDLE file = CreateFileA(full, desired, ShareOf(flags), nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND || (flags & OpenCreateIfMissing) == 0) {
            WindowsForgetSeen();
            WindowsFreeSlot(handle);
            return Fail(registers, WindowsErrorNumber(error));
        }
        WindowsForgetSeen();
        file = WindowsCreateStagingFile(full, slot.StagingName);
        if (file == INVALID_HANDLE_VALUE) {
            WindowsFreeSlot(handle);
            return Fail(registers, WindowsLastError());
        }
        slot.System = file;
        slot.Kind = WindowsHandleKind::Disk;
        slot.Staged = true;
        registers.Eax = handle;
        return;
    }
    slot.System = file;
    const DWORD type = GetFileType(file);
    slot.Kind = type == FILE_TYPE_DISK ? WindowsHandleKind::Disk
                                       : (type == FILE_TYPE_CHAR ? WindowsHandleKind::Device : WindowsHandleKind::Other);
    if (slot.Kind == WindowsHandleKind::Disk && writes) {
        BY_HANDLE_FILE_INFORMATION information;
        std::uint16_t refused = 0;
        if (!GetFileInformationByHandle(file, &information)) {
            refused = WindowsLastError();
        } else if ((information.dwFileAttributes & NotToWrite) != 0) {
            refused = PlatformError::AccessDenied;
        } else if ((rewrite && !WindowsUnchangedSinceSeen(file, full)) ||
                   (foundMissing && (flags & OpenCreateIfMissing) != 0)) {
            // Another run stored since this one looked, or created the
            // file this one found missing.
            refused = PlatformError::SharingViolation;
        }
        if (refused != 0) {
            CloseHandle(file);
            WindowsForgetSeen();
            WindowsFreeSlot(handle);
            return Fail(registers, refused);
        }
        slot.CutOwed = rewrite;
    }
    WindowsForgetSeen();
    registers.Eax = handle;
}
