// SPDX-License-Identifier: MIT
// Terminal input as PC keys: a character and a scan code for each key, as
// the PC keyboard would have reported it.
#pragma once

#include "platform/emulation/screen/screen_cells.h"

#include <cstddef>
#include <cstdint>

enum class KeyDecoding {
    Key,      // a key, from the first `Used` bytes
    Skipped,  // the first `Used` bytes make no key (an unknown sequence)
    NeedMore, // the bytes begin a sequence that is not complete yet
    Empty,    // no bytes
};

struct DecodedKey {
    KeyDecoding Result;
    std::size_t Used;
    ScreenKey Key;
};

// Decodes the first key of `bytes`. With `complete` set no more bytes are
// coming soon: a sequence cut short is taken for what it begins with (a
// lone ESC is the Escape key).
DecodedKey DecodeKey(const std::uint8_t* bytes, std::size_t count, bool complete);

// Character codes of the extended keys: function keys report 0, the grey
// cursor-movement keys 0xE0 (the BIOS's basic keyboard function makes 0 of
// both).
constexpr std::uint8_t FunctionKeyCharacter = 0x00;
constexpr std::uint8_t GreyKeyCharacter = 0xE0;
