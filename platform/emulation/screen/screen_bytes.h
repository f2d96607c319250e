// SPDX-License-Identifier: MIT
// Bytes from the terminal kept in the order they came, as many as come:
// typed or pasted input waiting for the next reader. The store grows by
// fresh pages of the host's (HostMapPages, a system call) and a copy, so a
// signal handler may add to it as well as the program's own path (which
// blocks the terminal's signals while it does).
#pragma once

#include <cstddef>
#include <cstdint>

struct ByteQueue {
    std::uint8_t* Bytes; // null until the first byte is kept
    std::size_t Count;
    std::size_t Capacity;
};

// Room for `room` more bytes at Bytes + Count; false when no memory can be
// had, the queue then unchanged.
bool MakeRoom(ByteQueue& queue, std::size_t room);
// Keeps the bytes after those already there; false (keeping none of them)
// only when no memory can be had.
bool KeepBytes(ByteQueue& queue, const std::uint8_t* bytes, std::size_t count);
void DropFrontBytes(ByteQueue& queue, std::size_t count);
// Forgets every byte and gives the memory back.
void ReleaseBytes(ByteQueue& queue);
