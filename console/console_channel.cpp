// SPDX-License-Identifier: MIT
// The console's slot set on a text channel.
#include "console/console_internal.h"

#include "platform/platform.h"

void BindToConsole(TextChannel& channel)
{
    channel.Mode = ChannelMode::Closed;
    channel.BufferSize = ConsoleBufferBytes;
    channel.Buffer = channel.InlineBuffer;
    channel.BufferPos = 0;
    channel.OpenSlot = ConsoleOpen;
    channel.InOutSlot = ConsoleTransfer;
    channel.FlushSlot = ConsoleTransfer;
    channel.CloseSlot = ConsoleClose;
    channel.Name[0] = '\0';
}

// A console channel opens in any mode: an input channel reads the keyboard,
// an output channel writes the screen. The status tells which one the
// console meant for output, but nobody asks.
std::uint16_t ConsoleOpen(TextChannel& channel)
{
    return channel.Mode == ChannelMode::Output ? 0 : PlatformError::AccessDenied;
}

std::uint16_t ConsoleTransfer(TextChannel& channel)
{
    if (channel.Mode == ChannelMode::Input) {
        ConsoleReadLine(channel);
    } else if (channel.Mode == ChannelMode::Output) {
        ConsoleWriteBuffer(channel);
    }
    return 0;
}

std::uint16_t ConsoleClose(TextChannel& channel)
{
    channel.Mode = ChannelMode::Closed;
    return 0;
}

void ConsoleWriteBuffer(TextChannel& channel)
{
    WriteToScreen(channel.Buffer, static_cast<std::uint16_t>(channel.BufferPos));
    channel.BufferPos = 0;
}
