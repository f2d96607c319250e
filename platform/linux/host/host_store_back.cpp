// SPDX-License-Identifier: MIT
// What a store that did not go through puts back, and how a store learns
// that its bytes went.
//
// A store writes the new count over the old one in place. When the disk
// takes only some of its bytes (a full disk, a file-size limit), the file
// would hold the first new digits and the old ones behind them: 99 becoming
// 19, a count nobody stored, perhaps one no run can read. The run read the
// old bytes before it stored, so it writes them back over what went. Where
// the new bytes that did not go are the very bytes already there (the line
// end of a count of the same length), nothing is missing and the store is
// whole.
#include "platform/linux/posix_helpers.h"
#include "platform/linux/host/host_internal.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

static_assert(sizeof HostOldBytes::Bytes == sizeof HostSeenFile::Bytes);

bool HostOldBytesHold(const HostOldBytes& old, off_t at, const std::uint8_t* bytes, std::size_t count)
{
    if (count == 0) return true;
    const off_t end = at + static_cast<off_t>(count);
    if (at < 0 || end > static_cast<off_t>(old.Count) || end > old.Size) return false;
    return std::memcmp(old.Bytes + at, bytes, count) == 0;
}

HostOr<> HostPutBackOldBytes(int fd, const HostOldBytes& old, off_t end)
{
    // Only what the run read can go back; a store reaches no further than
    // a count's line.
    const off_t known = end < static_cast<off_t>(old.Count) ? end : static_cast<off_t>(old.Count);
    off_t done = 0;
    while (done < known) {
        const ssize_t n = HostRetryOnInterrupt(
            [&] { return pwrite(fd, old.Bytes + done, static_cast<std::size_t>(known - done), done); });
        if (n <= 0) return HostFailure(n < 0 ? errno : EIO);
        done += n;
    }
    // Bytes written past the old end go again.
    if (end > old.Size && HostRetryOnInterrupt([&] { return ftruncate(fd, old.Size); }) != 0) {
        return HostFailure(errno);
    }
    return {};
}

HostReached HostBytesReached(int fd)
{
    // Every close of a handle on the file asks the file system to write out
    // what it holds back, and answers what became of it; a second handle on
    // the same open file lets the run ask while its own stays open, to be
    // cut or named once the answer is known.
    // It is closed at once, before anything could start a program.
    const int probe = dup(fd);
    if (probe < 0) return HostReached::Unknown; // no handle to spare: the close's own answer must do
    return close(probe) == 0 ? HostReached::Yes : HostReached::Lost;
}

bool HostLostAtClose(int error) { return error == EIO || error == ENOSPC || error == EDQUOT; }

bool HostUnlinkAgainOnce(const char* path)
{
    if (unlink(path) == 0 || errno == ENOENT) return true;
    // A passing failure (an interruption, a moment without memory) would
    // leave the name for good: once more.
    return unlink(path) == 0 || errno == ENOENT;
}
