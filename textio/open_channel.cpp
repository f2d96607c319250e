// SPDX-License-Identifier: MIT
#include "textio/textio_internal.h"

// Moves a channel into a new mode: closes it if it is open, empties its buffer and calls its
// OpenSlot. The three wrappers do nothing while IoStatus holds a failure.
void OpenChannel(TextChannel& channel, ChannelMode mode)
{
    switch (channel.Mode) {
    case ChannelMode::Closed: break;
    case ChannelMode::Input:
    case ChannelMode::Output:
    case ChannelMode::InOut: CloseChannel(channel); break;
    default: IoStatus = TextError::NotServiceable; return;
    }
    channel.Mode = mode;
    channel.BufferPos = 0;
    channel.BufferEnd = 0;
    channel.OpenSlot(channel);
    // The slot's return value is ignored, so a nonzero IoStatus alone decides that the channel
    // ends up Closed.
    if (IoStatus != 0) channel.Mode = ChannelMode::Closed;
}

void OpenForReading(TextChannel& channel)
{
    if (IoStatus == 0) OpenChannel(channel, ChannelMode::Input);
}

void OpenForWriting(TextChannel& channel)
{
    if (IoStatus == 0) OpenChannel(channel, ChannelMode::Output);
}

void OpenForAppending(TextChannel& channel)
{
    if (IoStatus == 0) OpenChannel(channel, ChannelMode::Appending);
}
