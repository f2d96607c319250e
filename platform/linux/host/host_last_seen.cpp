// SPDX-License-Identifier: MIT
// What the run last saw of a file, so that it never stores over what
// another run stored in between.
//
// A run reads a file, closes it, and writes it back; another run that reads
// the file between the two reads the same old bytes, and one of the two
// writes would be lost although both runs succeed. So the close of a disk
// file remembers what the run saw of it (its size, its times when it was
// read, its first bytes), and the run's next open, when it writes that very
// file, finds it locked and as seen, or refuses it as another's: the later
// of two overlapping runs stops with the sharing violation instead of
// storing a stale result. Nobody waits for anybody: a file is locked only
// while a handle on it is open.
#include "platform/linux/host/host_internal.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

HostSeenFile LastSeen;
bool AnySeen = false;

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Whether the file's first bytes are as they were seen. The times alone do
// not tell: file systems keep them no finer than a few milliseconds (FAT:
// two seconds), so two stores close together may leave the same ones. The
// bytes are read through the store's own handle, opened to read as well for
// this (host_open.cpp); a file this user may only write tells nothing
// against what was seen.
bool BytesAsSeen(int fd, const HostSeenFile& seen)
{
    if (seen.ByteCount == 0) return true;
    std::uint8_t now[sizeof seen.Bytes];
    const ssize_t n = pread(fd, now, seen.ByteCount, 0);
    if (n < 0 && errno == EBADF) return true;
    return n == static_cast<ssize_t>(seen.ByteCount) && std::memcmp(now, seen.Bytes, seen.ByteCount) == 0;
}

} // namespace

void HostRememberSeen(const HostSeenFile& seen)
{
    LastSeen = seen;
    AnySeen = true;
}

bool HostTakeSeen(HostSeenFile& seen)
{
    if (!AnySeen) return false;
    AnySeen = false;
    seen = LastSeen;
    return true;
}

std::uint64_t HostNameHash(const char* name)
{
    std::uint64_t hash = 14695981039346656037u; // FNV-1a
    for (const char* c = name; *c != '\0'; ++c) hash = (hash ^ static_cast<std::uint8_t>(*c)) * 1099511628211u;
    return hash;
}

bool HostUnchangedSinceSeen(int fd, const struct stat& status, const HostSeenFile& seen, const char* name)
{
    if (seen.Device != status.st_dev || seen.Inode != status.st_ino || seen.NameHash != HostNameHash(name)) return true;
    if (seen.Size != status.st_size) return false;
    if (seen.TimesKnown && (!SameTime(seen.Modified, status.st_mtim) || !SameTime(seen.Changed, status.st_ctim))) {
        return false;
    }
    return BytesAsSeen(fd, seen);
}
