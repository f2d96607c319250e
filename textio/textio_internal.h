// SPDX-License-Identifier: MIT
// The text channels' own steps: the disk slot set, the platform file
// operations beneath it, and the byte steps the formatted operations share.
// For textio's own files; the rest of the runtime uses text_channel.h and
// formatted_io.h.
#pragma once

#include "textio/formatted_io.h"
#include "textio/text_channel.h"

#include <cstdint>

// What a disk open asks of the platform.
enum class OpenRequest { Read, Write, Append };

// The disk slot set.
std::uint16_t DiskOpenSlot(TextChannel& channel);
std::uint16_t DiskReadSlot(TextChannel& channel);
std::uint16_t DiskWriteSlot(TextChannel& channel);
std::uint16_t DiskCloseSlot(TextChannel& channel);

// Platform file operations beneath the disk slots.
void PlatformOpen(TextChannel& channel, char* name, OpenRequest request);
std::uint32_t PlatformRead(std::uint32_t handle, void* address, std::uint32_t count);
std::uint32_t PlatformWrite(std::uint32_t handle, const void* address, std::uint32_t count);
// The platform's number when the close failed, else 0; the callers decide
// whether it counts.
std::uint16_t PlatformClose(std::uint32_t handle);
void ToBackslashes(char* text);
void SeekToEnd(std::uint32_t handle);

// Raising the handle limit after "too many open files", through the
// personality.
bool RaiseHandleLimit();

// Steps shared by the formatted operations.
void PutBytes(TextChannel& channel, const std::uint8_t* bytes, std::uint32_t count);
void PutBlanks(TextChannel& channel, std::uint32_t count);
// TakeChar: at the end of this file, inline.
bool SkipBlanks(TextChannel& channel);
void CollectToken(TextChannel& channel, ShortString& token, std::uint32_t maximum);

// The mode test every formatted operation makes after the status test.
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

// Takes the next byte of the input buffer into the token while it has room
// for it (it is consumed either way); the buffer is refilled the moment its
// last byte is consumed. False when no byte was there. Inline: the loops
// that read a number call it for every byte.
inline bool TakeChar(TextChannel& channel, ShortString& token, std::uint32_t maximum)
{
    if (!ByteAvailable(channel)) return false;
    if (token.Length < maximum) token.Text[token.Length++] = channel.Buffer[channel.BufferPos];
    channel.BufferPos += 1;
    if (!ByteAvailable(channel)) channel.InOutSlot(channel);
    return true;
}
