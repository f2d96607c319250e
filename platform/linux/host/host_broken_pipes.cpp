// SPDX-License-Identifier: MIT
// Writes to a pipe or socket whose reader has gone come back as failed
// writes (EPIPE) instead of ending the process, so that the runtime's check
// reports them. Asked for before the first write to a handle that may be
// such a one, so that a run writing only to files leaves the signal alone.
#include "platform/linux/host/host_internal.h"

#include <csignal>

namespace {

bool BrokenPipesIgnored = false;

} // namespace

void HostIgnoreBrokenPipes()
{
    if (BrokenPipesIgnored) return;
    std::signal(SIGPIPE, SIG_IGN);
    BrokenPipesIgnored = true;
}
