// SPDX-License-Identifier: MIT
// The text channel: one record for disk files, the standard channels and the
// console, told apart only by the slot set installed in it.
#pragma once

#include "textio/short_string.h"

#include <cstddef>
#include <cstdint>

struct TextChannel;

// A slot takes the channel as its only argument. It may answer a status;
// no caller looks at it: failures count only through IoStatus.
using ChannelSlot = std::uint16_t (*)(TextChannel& channel);

enum class ChannelMode : std::uint32_t {
    Closed = 0xD7B0,
    Input = 0xD7B1,
    Output = 0xD7B2,
    InOut = 0xD7B3,
    Appending = 0xD7B4,
};

constexpr std::uint32_t NoHandle = 0xFFFF;
constexpr std::int32_t ChannelBufferBytes = 256;

struct TextChannel {
    std::uint32_t Handle;
    ChannelMode Mode;
    std::int32_t BufferSize;
    std::uint32_t OwnerWord;
    std::int32_t BufferPos;
    std::int32_t BufferEnd;
    std::uint8_t* Buffer;
    ChannelSlot OpenSlot;
    ChannelSlot InOutSlot;
    ChannelSlot FlushSlot;
    ChannelSlot CloseSlot;
    std::uint8_t OwnerData[16];
    char Name[256];
    std::uint8_t InlineBuffer[ChannelBufferBytes];
};

// The record's layout is shared with every slot set: the fields in this
// order, the 32-bit fields packed, then address-sized fields.
static_assert(offsetof(TextChannel, Handle) == 0);
static_assert(offsetof(TextChannel, Mode) == 4);
static_assert(offsetof(TextChannel, BufferSize) == 8);
static_assert(offsetof(TextChannel, OwnerWord) == 12);
static_assert(offsetof(TextChannel, BufferPos) == 16);
static_assert(offsetof(TextChannel, BufferEnd) == 20);
static_assert(offsetof(TextChannel, Buffer) == 24);
static_assert(offsetof(TextChannel, OpenSlot) == 24 + sizeof(void*));
static_assert(offsetof(TextChannel, InOutSlot) == 24 + 2 * sizeof(void*));
static_assert(offsetof(TextChannel, FlushSlot) == 24 + 3 * sizeof(void*));
static_assert(offsetof(TextChannel, CloseSlot) == 24 + 4 * sizeof(void*));
static_assert(offsetof(TextChannel, OwnerData) == 24 + 5 * sizeof(void*));
static_assert(offsetof(TextChannel, Name) == offsetof(TextChannel, OwnerData) + 16);
static_assert(offsetof(TextChannel, InlineBuffer) == offsetof(TextChannel, Name) + 256);
static_assert(sizeof(TextChannel) == offsetof(TextChannel, InlineBuffer) + 256);

// The sticky status: 0, or the number of the failure recorded last.
extern std::uint16_t IoStatus;
// How many handles the runtime believes the process may hold.
extern std::int32_t HandleLimit;

// The four standard channels, made by the runtime's start-up.
extern TextChannel InputChannel;
extern TextChannel OutputChannel;
extern TextChannel StdOutChannel;
extern TextChannel StdErrChannel;

// Channel operations.
void BindChannel(TextChannel& channel, const ShortString& name);
void OpenForReading(TextChannel& channel);
void OpenForWriting(TextChannel& channel);
void OpenForAppending(TextChannel& channel);
void OpenChannel(TextChannel& channel, ChannelMode mode);
void CloseChannel(TextChannel& channel);

// For the runtime's start-up and its report. SetUpStandardChannel makes a
// standard channel on handle in mode Input or Output; false for any other
// mode, which no standard channel can have.
[[nodiscard]] bool SetUpStandardChannel(TextChannel& channel, ChannelMode mode, std::uint32_t handle);
bool IsDevice(std::uint32_t handle);
std::int32_t QueryHandleLimit();

// The text channels' halves of the personalities: raising the handle limit
// with DosSetRelMaxFH (Os2) or by setting the handle count (Dos and Dpmi);
// false when the platform refused.
bool RaiseHandleLimitOs2();
bool RaiseHandleLimitDos();

// The text channels' operations that differ between the platforms: the
// highest handle the runtime never closes (the standard handles, and under
// DOS the auxiliary and printer devices), and raising the handle limit.
struct TextOperations {
    std::int32_t LastKeptHandle;
    bool (*RaiseHandleLimit)();
};
// The table of the personality in use; none until the runtime has started.
extern const TextOperations* TextPersonality;
