// SPDX-License-Identifier: MIT
#include "textio/textio_internal.h"

namespace {

constexpr std::uint32_t MostTokenLength = 255;

} // namespace

std::int32_t ReadInteger(TextChannel& channel)
{
    if (IoStatus != 0) return 0;
    if (!PassesModeTest(channel, Direction::Reading)) return 0;
    if (!ByteAvailable(channel)) channel.InOutSlot(channel);
    ShortString token;
    if (SkipBlanks(channel)) CollectToken(channel, token, MostTokenLength);
    // An empty token (the data ended first) does not convert either, and
    // neither does one cut at the limit: its first characters alone are not
    // the number the text holds.
    const bool cut = token.Length == MostTokenLength && ByteAvailable(channel) &&
                     !IsBlank(channel.Buffer[channel.BufferPos]);
    const Conversion conversion = TextToInteger(token, 4);
    if (cut || conversion.ErrorPosition != 0) {
        IoStatus = TextError::InvalidNumber;
        return 0;
    }
    return conversion.Value;
}
