// SPDX-License-Identifier: MIT
// Drops the rest of the current line and its line end: LF, CR LF, or a CR
// alone, also when a CR LF pair is split over two buffer fills.
#include "textio/textio_internal.h"

namespace {

// Refills an empty buffer; at the end of the data the FlushSlot is asked
// for more, and the line counts as ended.
bool MoreData(TextChannel& channel)
{
    if (ByteAvailable(channel)) return true;
    channel.InOutSlot(channel);
    if (ByteAvailable(channel)) return true;
    if (channel.FlushSlot != nullptr) channel.FlushSlot(channel);
    return false;
}

} // namespace

void SkipRestOfLine(TextChannel& channel)
{
    if (IoStatus != 0) return;
    if (!PassesModeTest(channel, Direction::Reading)) return;
    for (;;) {
        if (!MoreData(channel)) return;
        const std::uint8_t c = channel.Buffer[channel.BufferPos];
        channel.BufferPos += 1;
        if (c == 10) return;
        if (!MoreData(channel)) return;
        if (c == 13) {
            if (channel.Buffer[channel.BufferPos] == 10) channel.BufferPos += 1;
            return;
        }
    }
}
