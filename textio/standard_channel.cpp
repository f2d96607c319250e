// SPDX-License-Identifier: MIT
#include "textio/textio_internal.h"

bool SetUpStandardChannel(TextChannel& channel, ChannelMode mode, std::uint32_t handle)
{
    BindChannel(channel, ShortString{});
    channel.Handle = handle;
    channel.Mode = mode;
    channel.CloseSlot = DiskCloseSlot;
    switch (mode) {
    case ChannelMode::Input: channel.InOutSlot = DiskReadSlot; break;
    // Standard output channels are pushed out at every line end, device or not.
    case ChannelMode::Output:
        channel.InOutSlot = DiskWriteSlot;
        channel.FlushSlot = DiskWriteSlot;
        break;
    default: return false;
    }
    return true;
}
