// SPDX-License-Identifier: MIT
// Skipping blanks and collecting a token from an input buffer, a byte at a
// time with TakeChar (textio_internal.h).
#include "textio/textio_internal.h"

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
