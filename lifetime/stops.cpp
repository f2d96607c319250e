// SPDX-License-Identifier: MIT
// The run-time error stops: each records what the report needs and ends in
// TerminateProgram.
#include "lifetime/stops.h"

void StopWithErrorFromFrame(std::uint16_t number, Frame* frame)
{
    const CodeLocation location = frame != nullptr ? CodeLocationOf(frame->ReturnPoint) : 0;
    Frame* caller = frame != nullptr ? frame->Link : nullptr;
    StopWithError(number, location, caller);
}

void StopWithError(std::uint16_t number, CodeLocation location, Frame* frame)
{
    RunErrorNumber = number;
    RunErrorAddress = location;
    RunErrorFrame = frame;
    StopWithStatus(static_cast<std::uint8_t>(number & 0xFF));
}

void StopWithStatus(std::uint8_t status)
{
    ExitStatus = status;
    TerminateProgram();
}

[[gnu::noinline]] void StopAtCallSite(std::uint16_t number)
{
    StopWithErrorFromFrame(number, static_cast<Frame*>(__builtin_frame_address(0)));
}
