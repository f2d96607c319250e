// SPDX-License-Identifier: MIT
// The runtime heap: blocks by size class on 34 free lists, carved from the
// data area, which grows through the platform's GrowDataArea in steps of 64 KB.
#include "lifetime/heap.h"
#include "lifetime/stops.h"
#include "platform/platform.h"

namespace {

constexpr std::uint32_t Granule = 16;
constexpr std::uint32_t FreeListCount = 34;
constexpr std::uint32_t GrowthStep = 64 * 1024;

struct FreeBlock {
    FreeBlock* Next;
    std::uint32_t Size;
};

struct HeapRecord {
    FreeBlock* FreeLists[FreeListCount];
    std::uintptr_t Start;
    std::uintptr_t Position;
    std::uintptr_t End;
    std::uint32_t TotalSize;
    std::uint32_t FreeSize;
    bool (*Grow)(std::uint32_t bytes);
};

HeapRecord Heap;

std::uint32_t BlockSize(std::uint32_t size)
{
    const std::uint32_t wanted = size < sizeof(FreeBlock) ? static_cast<std::uint32_t>(sizeof(FreeBlock)) : size;
    return (wanted + Granule - 1) / Granule * Granule;
}

// Lists 0 to 32 hold one block size each; the last list holds every larger
// block.
std::uint32_t ListFor(std::uint32_t blockSize)
{
    const std::uint32_t index = blockSize / Granule - 1;
    return index < FreeListCount - 1 ? index : FreeListCount - 1;
}

bool GrowHeap(std::uint32_t bytes)
{
    const std::uint32_t step = (bytes + GrowthStep - 1) / GrowthStep * GrowthStep;
    Registers registers;
    registers.Eax = FunctionRegister(SystemFunction::GrowDataArea);
    registers.Edx = step;
    SystemCall(registers);
    if (registers.Eax == EmxFailure) return false;
    // Memory that does not join the current end starts a new region; what
    // remained of the old one is left unused.
    if (registers.Eax != Heap.End) Heap.Position = registers.Eax;
    Heap.End = registers.Eax + step;
    Heap.TotalSize += step;
    Heap.FreeSize += step;
    return true;
}

FreeBlock* TakeFromList(std::uint32_t size)
{
    FreeBlock** link = &Heap.FreeLists[ListFor(size)];
    for (; *link != nullptr; link = &(*link)->Next) {
        if ((*link)->Size == size) {
            FreeBlock* block = *link;
            *link = block->Next;
            return block;
        }
    }
    return nullptr;
}

} // namespace

void InitialiseHeap(std::uintptr_t base, std::uint32_t size)
{
    for (FreeBlock*& head : Heap.FreeLists) head = nullptr;
    Heap.Start = base;
    Heap.Position = base;
    Heap.End = base + size;
    Heap.TotalSize = size;
    Heap.FreeSize = size;
    Heap.Grow = GrowHeap;
}

void* HeapTake(std::uint32_t size)
{
    const std::uint32_t blockSize = BlockSize(size);
    if (FreeBlock* block = TakeFromList(blockSize)) {
        Heap.FreeSize -= blockSize;
        return block;
    }
    if (Heap.End - Heap.Position < blockSize && (Heap.Grow == nullptr || !Heap.Grow(blockSize))) {
        StopAtCallSite(LifetimeError::HeapExhausted);
    }
    void* block = reinterpret_cast<void*>(Heap.Position);
    Heap.Position += blockSize;
    Heap.FreeSize -= blockSize;
    return block;
}

void HeapGiveBack(void* block, std::uint32_t size)
{
    if (block == nullptr) return;
    const std::uint32_t blockSize = BlockSize(size);
    auto* free = static_cast<FreeBlock*>(block);
    free->Size = blockSize;
    FreeBlock*& head = Heap.FreeLists[ListFor(blockSize)];
    free->Next = head;
    head = free;
    Heap.FreeSize += blockSize;
}
