// SPDX-License-Identifier: MIT
#include "lifetime/stops.h"

// Never inlined: its own frame is what tells the stop where the check was
// made (the return point) and in which procedure (the frame's link).
[[gnu::noinline]] void CheckIo()
{
    if (IoStatus == 0) return;
    const std::uint16_t number = IoStatus;
    IoStatus = 0;
    StopWithErrorFromFrame(number, static_cast<Frame*>(__builtin_frame_address(0)));
}
