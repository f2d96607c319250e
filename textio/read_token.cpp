// SPDX-License-Identifier: MIT
// Taking bytes from an input buffer: the buffer is refilled the moment its
// last byte is consumed.
#include "textio/textio_internal.h"

bool TakeChar(TextChannel& channel, ShortString& token, std::uint32_t maximum)
{
    if (!ByteAvailable(channel)) return false;
    if (token.Length < maximum) token.Text[token.Length++] = channel.Buffer[channel.BufferPos];
    channel.BufferPos += 1;
    if (!ByteAvailable(channel)) channel.InOutSlot(channel);
    return true;
}

bool SkipBlanks(TextChannel& channel)
{
    ShortString scratch;
    for (;;) {
        if (!ByteAvailable(channel)) return false;
        if (!IsBlank(channel.Buffer[channel.BufferPos])) return true;
        TakeChar(channel, scratch, 0);
    }
}

void CollectToken(TextChannel& channel, ShortString& token, std::uint32_t maximum)
{
    for (;;) {
        if (!TakeChar(channel, token, maximum)) return;
        if (token.Length >= maximum) return;
        if (ByteAvailable(channel) && IsBlank(channel.Buffer[channel.BufferPos])) return;
    }
}
