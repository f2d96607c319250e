// SPDX-License-Identifier: MIT
// Small pieces of POSIX that the host (host/) and the terminal screen
// (screen/) both need: a system call made again after a signal interrupted
// it, a write of a whole buffer, deadlines on the monotonic clock, the parts
// of a host path. (The little-endian words of the records the host fills are
// platform.h's, as the runtime reads them too.)
// Nothing outside platform/linux/ (and the platform's own tests) includes this.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <unistd.h>

// The value of an environment variable the host's conventions read (TZ,
// TERM), or null. The C library's getenv compares the name with every
// entry through a call each; this looks at an entry's first byte before
// anything else, which is most of a run's cost of asking.
inline const char* HostEnvironmentValue(const char* name)
{
    const std::size_t length = std::strlen(name);
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const char* text = *entry;
        if (text[0] == name[0] && std::strncmp(text, name, length) == 0 && text[length] == '=') {
            return text + length + 1;
        }
    }
    return nullptr;
}

// Calls `call` again for as long as it fails with EINTR, and answers its
// last result with errno as it left it. For system calls, which answer a
// negative number on failure. It calls nothing else, so a signal handler
// may use it.
template <typename Call> auto HostRetryOnInterrupt(Call call)
{
    for (;;) {
        const auto result = call();
        if (!(result < 0 && errno == EINTR)) return result;
    }
}

// What a write of a whole buffer achieved: the bytes that went, all of
// them unless a write failed (Error: its errno) or took nothing (Error 0).
struct HostWritten {
    std::size_t Count;
    int Error;
};

// Writes `count` bytes, again after a short write or an interruption.
// Nothing to write makes no call.
inline HostWritten HostWriteAll(int fd, const void* bytes, std::size_t count)
{
    const auto* from = static_cast<const std::uint8_t*>(bytes);
    HostWritten written{0, 0};
    while (written.Count < count) {
        const ssize_t n =
            HostRetryOnInterrupt([&] { return write(fd, from + written.Count, count - written.Count); });
        if (n <= 0) {
            written.Error = n < 0 ? errno : 0;
            break;
        }
        written.Count += static_cast<std::size_t>(n);
    }
    return written;
}

// Deadlines on the monotonic clock, for waits that a signal may cut short:
// the moment `milliseconds` from now, and what is left until a deadline
// (0 or less once it has passed). Both are safe in a signal handler.
inline timespec HostDeadlineIn(long milliseconds)
{
    timespec at{};
    clock_gettime(CLOCK_MONOTONIC, &at);
    at.tv_sec += milliseconds / 1000;
    at.tv_nsec += (milliseconds % 1000) * 1000000L;
    if (at.tv_nsec >= 1000000000L) {
        at.tv_sec += 1;
        at.tv_nsec -= 1000000000L;
    }
    return at;
}
inline long HostMillisecondsUntil(const timespec& deadline)
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (deadline.tv_sec - now.tv_sec) * 1000 + (deadline.tv_nsec - now.tv_nsec) / 1000000;
}

// The last part of a host path: what follows its last '/', or all of it.
inline const char* HostNamePart(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}
inline char* HostNamePart(char* path) { return const_cast<char*>(HostNamePart(static_cast<const char*>(path))); }

// The directory part of a host path, into `directory`: "." for a bare
// name, "/" for a name in the root, else all before the last '/'. False
// when it does not fit `size` bytes.
inline bool HostDirectoryOf(const char* path, char* directory, std::size_t size)
{
    const char* slash = std::strrchr(path, '/');
    const char* from = slash != nullptr ? path : ".";
    // A name in the root keeps the root's own '/'.
    const std::size_t length = slash == nullptr || slash == path ? 1 : static_cast<std::size_t>(slash - path);
    if (length >= size) return false;
    std::memcpy(directory, from, length);
    directory[length] = '\0';
    return true;
}
