// SPDX-License-Identifier: MIT
// Appending bytes to an output buffer, emptying it through the InOutSlot
// only when bytes are waiting that no longer fit.
#include "textio/blocks.h"
#include "textio/textio_internal.h"

namespace {

// place(destination, count, offset) puts count bytes, starting at the
// source's offset, into the buffer.
template <typename Place>
void Append(TextChannel& channel, std::uint32_t count, Place place)
{
    std::uint32_t offset = 0;
    std::uint32_t room = static_cast<std::uint32_t>(channel.BufferSize - channel.BufferPos);
    while (count > room) {
        place(channel.Buffer + channel.BufferPos, room, offset);
        channel.BufferPos += static_cast<std::int32_t>(room);
        offset += room;
        count -= room;
        channel.InOutSlot(channel);
        room = static_cast<std::uint32_t>(channel.BufferSize - channel.BufferPos);
    }
    place(channel.Buffer + channel.BufferPos, count, offset);
    channel.BufferPos += static_cast<std::int32_t>(count);
}

} // namespace

void PutBytes(TextChannel& channel, const std::uint8_t* bytes, std::uint32_t count)
{
    Append(channel, count, [bytes](std::uint8_t* to, std::uint32_t n, std::uint32_t offset) {
        CopyBlock(bytes + offset, to, n);
    });
}

void PutBlanks(TextChannel& channel, std::uint32_t count)
{
    Append(channel, count, [](std::uint8_t* to, std::uint32_t n, std::uint32_t) { FillBlock(to, n, ' '); });
}
