// SPDX-License-Identifier: MIT
// Handle limits: DosSetRelMaxFH and function 6700h on the process's soft
// RLIMIT_NOFILE, so the runtime's retry after "too many open files" meets a
// real limit.
#include "platform/linux/host/host_internal.h"

#include <cerrno>
#include <climits>
#include <sys/resource.h>

namespace {

std::uint32_t Reported(rlim_t limit) { return limit > INT32_MAX ? INT32_MAX : static_cast<std::uint32_t>(limit); }

} // namespace

std::uint32_t HostDosSetRelMaxFH(std::int32_t* requestedChange, std::uint32_t* currentMaximum)
{
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return HostErrorNumber(errno);
    if (*requestedChange != 0) {
        // Handles are never taken away from a running process: a negative
        // change is answered with the current maximum.
        if (*requestedChange > 0) {
            rlim_t wanted = limit.rlim_cur + static_cast<rlim_t>(*requestedChange);
            if (limit.rlim_max != RLIM_INFINITY && wanted > limit.rlim_max) wanted = limit.rlim_max;
            if (wanted != limit.rlim_cur) {
                limit.rlim_cur = wanted;
                if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return HostErrorNumber(errno);
            }
        }
    }
    *currentMaximum = Reported(limit.rlim_cur);
    return 0;
}

void HostSetHandleCount(Registers& registers)
{
    const rlim_t wanted = static_cast<std::uint32_t>(registers.Ebx);
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return FailWith(registers, HostErrorNumber(errno));
    if (wanted <= limit.rlim_cur) return Succeed(registers, 0);
    if (limit.rlim_max != RLIM_INFINITY && wanted > limit.rlim_max) {
        return FailWith(registers, PlatformError::TooManyOpenFiles);
    }
    limit.rlim_cur = wanted;
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return FailWith(registers, HostErrorNumber(errno));
    Succeed(registers, 0);
}
