// SPDX-License-Identifier: MIT
#include "textio/formatted_io.h"
#include "textio/mode_test.h"

std::int32_t ReadInteger(TextChannel& channel)
{
    if (IoStatus != 0) return 0;
    if (!PassesModeTest(channel, Direction::Reading)) return 0;
    if (!ByteAvailable(channel)) channel.InOutSlot(channel);
    ShortString token;
    if (SkipBlanks(channel)) CollectToken(channel, token, 255);
    // An empty token (the data ended first) does not convert either.
    const Conversion conversion = TextToInteger(token, 4);
    if (conversion.ErrorPosition != 0) {
        IoStatus = TextError::InvalidNumber;
        return 0;
    }
    return conversion.Value;
}
