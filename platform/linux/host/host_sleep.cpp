// SPDX-License-Identifier: MIT
// DosSleep on the host's clock.
#include "platform/linux/posix_helpers.h"
#include "platform/linux/host/host_internal.h"

#include <ctime>

std::uint32_t HostDosSleep(std::uint32_t milliseconds)
{
    // What is left of the sleep after an interruption is slept too.
    timespec left{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    HostRetryOnInterrupt([&] { return nanosleep(&left, &left); });
    return 0;
}
