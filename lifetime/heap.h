// SPDX-License-Identifier: MIT
// The runtime heap.
#pragma once

#include <cstdint>

// Run-time error numbers of the heap.
namespace LifetimeError {
constexpr std::uint16_t HeapExhausted = 203;
} // namespace LifetimeError

// HeapTake stops the program with 203 when the heap can neither supply the
// block nor grow.
void InitialiseHeap(std::uintptr_t base, std::uint32_t size);
void* HeapTake(std::uint32_t size);
void HeapGiveBack(void* block, std::uint32_t size);
