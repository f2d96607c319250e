// SPDX-License-Identifier: MIT
#include "textio/textio_internal.h"

void CloseChannel(TextChannel& channel)
{
    if (IoStatus != 0) return;
    switch (channel.Mode) {
    case ChannelMode::Input:
    case ChannelMode::Output:
    case ChannelMode::Appending:
        // The write-out happens even for an empty buffer: a disk channel
        // then makes a write of 0 bytes.
        if (channel.Mode == ChannelMode::Output) channel.InOutSlot(channel);
        if (channel.Handle > 2) channel.CloseSlot(channel);
        channel.Mode = ChannelMode::Closed;
        channel.BufferPos = 0;
        channel.BufferEnd = 0;
        return;
    default: IoStatus = TextError::NotOpen; return;
    }
}
