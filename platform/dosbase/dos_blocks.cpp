// SPDX-License-Identifier: MIT
// The byte-block routines the compiler and the layers call, on a machine
// without a C library. Built without the loop-pattern pass, which would
// turn these very loops back into calls of themselves.
#include <cstddef>

extern "C" {

void* memcpy(void* target, const void* source, std::size_t count)
{
    auto* to = static_cast<unsigned char*>(target);
    const auto* from = static_cast<const unsigned char*>(source);
    for (std::size_t i = 0; i < count; ++i) to[i] = from[i];
    return target;
}

// Overlapping blocks: a copy to a higher address runs from the end.
void* memmove(void* target, const void* source, std::size_t count)
{
    auto* to = static_cast<unsigned char*>(target);
    const auto* from = static_cast<const unsigned char*>(source);
    if (to < from) {
        for (std::size_t i = 0; i < count; ++i) to[i] = from[i];
    } else {
        for (std::size_t i = count; i > 0; --i) to[i - 1] = from[i - 1];
    }
    return target;
}

void* memset(void* target, int value, std::size_t count)
{
    auto* to = static_cast<unsigned char*>(target);
    for (std::size_t i = 0; i < count; ++i) to[i] = static_cast<unsigned char>(value);
    return target;
}

void* memchr(const void* block, int value, std::size_t count)
{
    const auto* bytes = static_cast<const unsigned char*>(block);
    for (std::size_t i = 0; i < count; ++i) {
        if (bytes[i] == static_cast<unsigned char>(value)) return const_cast<unsigned char*>(bytes + i);
    }
    return nullptr;
}

} // extern "C"
