// SPDX-License-Identifier: MIT
// The disk slot set: a channel on a platform file handle.
#include "textio/textio_internal.h"

std::uint16_t DiskOpenSlot(TextChannel& channel)
{
    OpenRequest request;
    switch (channel.Mode) {
    case ChannelMode::Input: request = OpenRequest::Read; break;
    case ChannelMode::Output: request = OpenRequest::Write; break;
    case ChannelMode::Appending: request = OpenRequest::Append; break;
    default: IoStatus = TextError::NotServiceable; return 0;
    }
    PlatformOpen(channel, channel.Name, request);
    // The slots are installed whether or not the open succeeded.
    channel.CloseSlot = DiskCloseSlot;
    channel.FlushSlot = nullptr;
    if (channel.Mode == ChannelMode::Input) {
        channel.InOutSlot = DiskReadSlot;
    } else {
        channel.InOutSlot = DiskWriteSlot;
        // Output to a character device is pushed out at every line end.
        if (IoStatus == 0 && IsDevice(channel.Handle)) channel.FlushSlot = DiskWriteSlot;
    }
    return 0;
}

std::uint16_t DiskReadSlot(TextChannel& channel)
{
    channel.BufferEnd = static_cast<std::int32_t>(
        PlatformRead(channel.Handle, channel.Buffer, static_cast<std::uint32_t>(channel.BufferSize)));
    channel.BufferPos = 0;
    return 0;
}

std::uint16_t DiskWriteSlot(TextChannel& channel)
{
    const std::uint32_t waiting = static_cast<std::uint32_t>(channel.BufferPos);
    const std::uint32_t written = PlatformWrite(channel.Handle, channel.Buffer, waiting);
    if (written != waiting) IoStatus = TextError::IncompleteWrite;
    channel.BufferPos = 0;
    return 0;
}

// A failed close is of no account to a channel that only read. To one that
// wrote, the platform may say at the close that what was written did not
// reach the file (a file system that writes out at the close): that store
// failed, and unless an earlier failure of the statement is pending, the
// close's number is the one recorded.
std::uint16_t DiskCloseSlot(TextChannel& channel)
{
    const std::uint16_t failed = PlatformClose(channel.Handle);
    if (failed != 0 && channel.Mode == ChannelMode::Output && IoStatus == 0) IoStatus = failed;
    channel.Handle = NoHandle;
    return 0;
}
