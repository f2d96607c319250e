// SPDX-License-Identifier: MIT
// DOS attribute bits of host files.
//
// Hidden, system and archive live in the user.DOSATTRIB extended attribute,
// in the text form "0x22" that file servers and DOS emulators on Linux
// write; on a FAT file system the kernel keeps the attribute byte itself.
#include "platform/linux/host/host_internal.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/magic.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

constexpr const char* AttributeName = "user.DOSATTRIB";

// "0x22" (possibly followed by a NUL and more data) as a number; -1 when the
// value is not in that form.
int ParseAttributeText(const char* text, ssize_t length)
{
    if (length < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return -1;
    int value = 0;
    ssize_t i = 2;
    for (; i < length && text[i] != '\0'; ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return -1;
        value = (value << 4) | digit;
        if (value > 0xFFFF) return -1;
    }
    return i > 2 ? value : -1;
}

std::uint8_t Combine(int stored, const struct stat& status)
{
    constexpr std::uint8_t fromAttribute = FileAttribute::Hidden | FileAttribute::System | FileAttribute::Archive;
    std::uint8_t bits = 0;
    if (stored >= 0) bits = static_cast<std::uint8_t>(stored) & fromAttribute;
    else if (S_ISREG(status.st_mode)) bits = FileAttribute::Archive;
    if (S_ISDIR(status.st_mode)) bits |= FileAttribute::Directory;
    if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) bits |= FileAttribute::ReadOnly;
    return bits;
}

// The request in the type the C library's ioctl declares: unsigned long in
// glibc, int in musl. The kernel reads its low 32 bits either way.
template <typename Request>
int IoctlOf(int (*call)(int, Request, ...), int fd, unsigned long request, void* argument)
{
    return call(fd, static_cast<Request>(request), argument);
}

int FatAttributes(int fd)
{
    struct statfs fs;
    if (fstatfs(fd, &fs) != 0 || fs.f_type != MSDOS_SUPER_MAGIC) return -1;
    std::uint32_t attributes = 0;
    if (IoctlOf(ioctl, fd, FAT_IOCTL_GET_ATTRIBUTES, &attributes) != 0) return -1;
    return static_cast<int>(attributes & 0xFF);
}

// The stored attributes last read, and of which file in which state: a run
// reads them at the search and again at the write open of the same file.
// Setting them changes the file's status time, so an unchanged status time
// means unchanged attributes.
struct ReadAttributes {
    dev_t Device;
    ino_t Inode;
    timespec Changed;
    int Stored;
    bool Valid;
};
ReadAttributes lastRead;

bool SameFileAsLastRead(const struct stat& status)
{
    return lastRead.Valid && lastRead.Device == status.st_dev && lastRead.Inode == status.st_ino &&
           lastRead.Changed.tv_sec == status.st_ctim.tv_sec && lastRead.Changed.tv_nsec == status.st_ctim.tv_nsec;
}

void RememberRead(const struct stat& status, int stored)
{
    // A link's own status says nothing of the file whose attributes were read.
    if (S_ISLNK(status.st_mode)) return;
    lastRead = ReadAttributes{status.st_dev, status.st_ino, status.st_ctim, stored, true};
}

} // namespace

std::uint8_t HostDosAttributes(int fd, const struct stat& status)
{
    if (SameFileAsLastRead(status)) return Combine(lastRead.Stored, status);
    char text[64];
    const ssize_t length = fgetxattr(fd, AttributeName, text, sizeof text);
    int stored = length > 0 ? ParseAttributeText(text, length) : -1;
    // A file system that keeps extended attributes is not FAT.
    if (stored < 0 && length < 0 && errno != ENODATA) stored = FatAttributes(fd);
    RememberRead(status, stored);
    return Combine(stored, status);
}

std::uint8_t HostDosAttributesOfPath(const char* path, const struct stat& status)
{
    if (SameFileAsLastRead(status)) return Combine(lastRead.Stored, status);
    char text[64];
    const ssize_t length = getxattr(path, AttributeName, text, sizeof text);
    int stored = length > 0 ? ParseAttributeText(text, length) : -1;
    if (stored < 0 && length < 0 && errno != ENODATA) {
        struct statfs fs;
        if (statfs(path, &fs) == 0 && fs.f_type == MSDOS_SUPER_MAGIC) {
            const int fd = openat(AT_FDCWD, path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
            if (fd >= 0) {
                stored = FatAttributes(fd);
                close(fd);
            }
        }
    }
    RememberRead(status, stored);
    return Combine(stored, status);
}
