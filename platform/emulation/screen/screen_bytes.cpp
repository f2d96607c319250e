// SPDX-License-Identifier: MIT
#include "platform/emulation/screen/screen_bytes.h"

#include "platform/emulation/host_supplies.h"

#include <cstring>

namespace {

// Doubling from 4096 keeps each capacity the multiple of 4096 that HostMapPages requires.
constexpr std::size_t FirstCapacity = 4096;

} // namespace

bool MakeRoom(ByteQueue& queue, std::size_t room)
{
    if (room <= queue.Capacity - queue.Count) return true;
    std::size_t capacity = queue.Capacity == 0 ? FirstCapacity : queue.Capacity;
    // With 4000 of 4096 bytes used and 5000 more wanted, 8192 leaves only 4192, so the capacity
    // becomes 16384.
    while (capacity - queue.Count < room) {
        if (capacity > static_cast<std::size_t>(-1) / 2) return false;
        capacity *= 2;
    }
    void* fresh = HostMapPages(capacity);
    if (fresh == nullptr) return false;
    // The old pages must stay mapped until their bytes are copied.
    if (queue.Count != 0) std::memcpy(fresh, queue.Bytes, queue.Count);
    if (queue.Bytes != nullptr) HostUnmapPages(queue.Bytes, queue.Capacity);
    queue.Bytes = static_cast<std::uint8_t*>(fresh);
    queue.Capacity = capacity;
    return true;
}

bool KeepBytes(ByteQueue& queue, const std::uint8_t* bytes, std::size_t count)
{
    if (count == 0) return true;
    if (!MakeRoom(queue, count)) return false;
    std::memcpy(queue.Bytes + queue.Count, bytes, count);
    queue.Count += count;
    return true;
}

void DropFrontBytes(ByteQueue& queue, std::size_t count)
{
    // Emptying keeps the pages for later bytes, and a count beyond the queue's never reaches the
    // unsigned subtraction below.
    if (count >= queue.Count) {
        queue.Count = 0;
        return;
    }
    // The ranges may overlap: dropping 2 of 10 bytes moves 8 down by 2.
    std::memmove(queue.Bytes, queue.Bytes + count, queue.Count - count);
    queue.Count -= count;
}

void ReleaseBytes(ByteQueue& queue)
{
    if (queue.Bytes != nullptr) HostUnmapPages(queue.Bytes, queue.Capacity);
    // With the pointer null again, a second release unmaps nothing.
    queue = ByteQueue{};
}
