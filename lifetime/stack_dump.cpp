// SPDX-License-Identifier: MIT
#include "lifetime/stops.h"
#include "platform/platform.h"
#include "textio/formatted_io.h"

namespace {

constexpr std::int32_t FileDumpLimit = 256;

} // namespace

// Walks the chain of frames from the one given up to the main program's,
// whose link is null. Callers' frames lie above their callees' on the
// stack, so a link that does not lead upwards ends the walk too; a null
// frame has no return point to show and ends it at once.
void WriteStackDump(TextChannel& channel, Frame* frame)
{
    const bool device = IsDevice(channel.Handle);
    std::intptr_t previous = reinterpret_cast<std::intptr_t>(frame) - 1;
    std::int32_t lines = 0;
    while (frame != nullptr && reinterpret_cast<std::intptr_t>(frame) > previous) {
        WriteText(channel, FormatCodeAddress(CodeLocationOf(frame->ReturnPoint)), 0);
        WriteLineEnd(channel);
        lines += 1;
        if (lines > DeviceDumpLimit && device) break;
        if (lines > FileDumpLimit) break;
        previous = reinterpret_cast<std::intptr_t>(frame);
        frame = frame->Link;
    }
}

CodeLocation CodeLocationOf(const void* returnPoint)
{
    return static_cast<CodeLocation>(reinterpret_cast<std::uintptr_t>(returnPoint) - PlatformLoadBase());
}
