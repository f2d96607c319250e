// SPDX-License-Identifier: MIT
// The mode test every formatted operation makes after the status test.
#pragma once

#include "textio/formatted_io.h"

enum class Direction { Writing, Reading };

// True when the channel serves the direction; otherwise the failure is
// recorded and the operation must stop.
inline bool PassesModeTest(const TextChannel& channel, Direction direction)
{
    switch (channel.Mode) {
    case ChannelMode::Output:
        if (direction == Direction::Writing) return true;
        IoStatus = TextError::NotOpenForInput;
        return false;
    case ChannelMode::Input:
        if (direction == Direction::Reading) return true;
        IoStatus = TextError::NotOpenForOutput;
        return false;
    default: IoStatus = TextError::NotOpen; return false;
    }
}

inline bool ByteAvailable(const TextChannel& channel) { return channel.BufferPos < channel.BufferEnd; }

// Blanks between numbers: tab, line feed, carriage return and space.
constexpr bool IsBlank(std::uint8_t c) { return c == 9 || c == 10 || c == 13 || c == 32; }
