// SPDX-License-Identifier: MIT
// The kinds of the handles the host opened, so that the device query of a
// freshly opened file needs no second look at it.
#include "platform/linux/host/host_internal.h"

namespace {

constexpr int RememberedHandles = 256;
HandleKind Kinds[RememberedHandles];

} // namespace

void HostRememberHandle(int fd, const struct stat& status)
{
    if (fd < 0 || fd >= RememberedHandles) return;
    Kinds[fd] = S_ISREG(status.st_mode) ? HandleKind::Disk
                : S_ISCHR(status.st_mode) ? HandleKind::Device
                                          : HandleKind::Other;
}

void HostForgetHandle(int fd)
{
    if (fd >= 0 && fd < RememberedHandles) Kinds[fd] = HandleKind::Unknown;
}

HandleKind HostKnownKind(int fd) { return fd >= 0 && fd < RememberedHandles ? Kinds[fd] : HandleKind::Unknown; }
