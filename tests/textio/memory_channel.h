// SPDX-License-Identifier: MIT
// Channels over memory for tests of the formatted operations: an input slot
// that hands out a text in chunks of a chosen size, and an output slot that
// records what it was handed.
#pragma once

#include "textio/formatted_io.h"
#include "textio/text_channel.h"

#include <algorithm>
#include <string>
#include <vector>

struct MemoryData {
    std::string Input;
    std::size_t Position = 0;   // how much of Input the slot has handed out
    std::size_t ChunkSize = 256;
    int FailOnFill = 0;         // this fill (1-based) fails with IoStatus 5
    int Fills = 0;
    int Flushes = 0;
    std::string Output;
    std::vector<int> Writes;    // the count of each output slot call
};

inline MemoryData Memory;

inline std::uint16_t MemoryInputSlot(TextChannel& channel)
{
    ++Memory.Fills;
    channel.BufferPos = 0;
    if (Memory.Fills == Memory.FailOnFill) {
        IoStatus = 5;
        channel.BufferEnd = 0;
        return 0;
    }
    std::size_t n = std::min({Memory.ChunkSize, static_cast<std::size_t>(channel.BufferSize),
                              Memory.Input.size() - Memory.Position});
    Memory.Input.copy(reinterpret_cast<char*>(channel.Buffer), n, Memory.Position);
    Memory.Position += n;
    channel.BufferEnd = static_cast<std::int32_t>(n);
    return 0;
}

inline std::uint16_t MemoryOutputSlot(TextChannel& channel)
{
    Memory.Output.append(reinterpret_cast<const char*>(channel.Buffer), static_cast<std::size_t>(channel.BufferPos));
    Memory.Writes.push_back(channel.BufferPos);
    channel.BufferPos = 0;
    return 0;
}

inline std::uint16_t CountingFlushSlot(TextChannel& channel)
{
    ++Memory.Flushes;
    if (channel.Mode == ChannelMode::Output) MemoryOutputSlot(channel);
    return 0;
}

inline void MakeMemoryChannel(TextChannel& channel, ChannelMode mode, bool withFlush = false)
{
    Memory = MemoryData{};
    IoStatus = 0;
    BindChannel(channel, ShortString{});
    channel.Mode = mode;
    channel.InOutSlot = mode == ChannelMode::Input ? MemoryInputSlot : MemoryOutputSlot;
    channel.FlushSlot = withFlush ? CountingFlushSlot : nullptr;
}

// What the channel has not consumed of the input.
inline std::string Unread(const TextChannel& channel)
{
    const std::size_t buffered = static_cast<std::size_t>(channel.BufferEnd - channel.BufferPos);
    return Memory.Input.substr(Memory.Position - buffered);
}

// What the channel has produced: handed out, then still waiting in the buffer.
inline std::string Produced(const TextChannel& channel)
{
    return Memory.Output + std::string(reinterpret_cast<const char*>(channel.Buffer),
                                       static_cast<std::size_t>(channel.BufferPos));
}
