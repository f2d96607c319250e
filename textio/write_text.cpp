// SPDX-License-Identifier: MIT
#include "textio/textio_internal.h"

// Puts text, integers and line ends into an output channel's buffer through PutBytes. Each
// operation returns at once when IoStatus holds a failure, so the first error stops the writes
// after it.
void WriteText(TextChannel& channel, const ShortString& text, std::int32_t width)
{
    if (IoStatus != 0) return;
    if (!PassesModeTest(channel, Direction::Writing)) return;
    // Right-justified; a text longer than the width is never cut.
    if (static_cast<std::int32_t>(text.Length) < width) {
        // Length 3 in width 5 gives 2 blanks; the signed comparison keeps a negative width from
        // getting here.
        PutBlanks(channel, static_cast<std::uint32_t>(width - text.Length));
    }
    PutBytes(channel, text.Text, text.Length);
}

void WriteInteger(TextChannel& channel, std::int32_t value, std::int32_t width)
{
    if (IoStatus != 0) return;
    const ShortString text = FormatDecimal(value);
    WriteText(channel, text, width);
}

void WriteLineEnd(TextChannel& channel)
{
    static constexpr std::uint8_t lineEnd[2] = {13, 10};
    if (IoStatus != 0) return;
    if (!PassesModeTest(channel, Direction::Writing)) return;
    PutBytes(channel, lineEnd, 2);
    if (channel.FlushSlot != nullptr) channel.FlushSlot(channel);
}
