// SPDX-License-Identifier: MIT
#include "textio/blocks.h"
#include "textio/textio_internal.h"

// Binding forgets whatever the record held, an open handle included: the
// caller closes first when it wants the file released.
void BindChannel(TextChannel& channel, const ShortString& name)
{
    FillBlock(&channel, sizeof channel, 0);
    channel.Handle = NoHandle;
    channel.Mode = ChannelMode::Closed;
    channel.BufferSize = ChannelBufferBytes;
    channel.Buffer = channel.InlineBuffer;
    channel.OpenSlot = DiskOpenSlot;
    CopyBlock(name.Text, channel.Name, name.Length);
}
