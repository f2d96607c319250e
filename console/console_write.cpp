// SPDX-License-Identifier: MIT
// Text onto the screen. The driver keeps no cursor of its own: each call
// starts from the platform's cursor, so text that reached the screen some
// other way in between is written after, not over.
#include "console/console_internal.h"

namespace {

constexpr std::uint8_t Backspace = 8;
constexpr std::uint8_t Tab = 9;
constexpr std::uint8_t LineFeed = 10;
constexpr std::uint8_t CarriageReturn = 13;

bool EndsRun(std::uint8_t byte)
{
    return byte == Backspace || byte == Tab || byte == LineFeed || byte == CarriageReturn;
}

std::uint16_t Left() { return static_cast<std::uint8_t>(WindowTopLeft); }
std::uint16_t Top() { return static_cast<std::uint8_t>(WindowTopLeft >> 8); }
std::uint16_t Right() { return static_cast<std::uint8_t>(WindowBottomRight); }
std::uint16_t Bottom() { return static_cast<std::uint8_t>(WindowBottomRight >> 8); }

} // namespace

void WriteToScreen(const std::uint8_t* text, std::uint16_t count)
{
    // Nothing to write leaves the cursor as it is without asking for it.
    if (count == 0) return;
    std::uint16_t y = 0;
    std::uint16_t x = 0;
    QueryCursor(y, x);
    const std::uint16_t left = Left();
    const std::uint16_t right = Right();
    std::uint16_t i = 0;
    while (i < count) {
        const std::uint8_t c = text[i];
        if (c == Backspace) {
            // The column stays at the window's left edge rather than
            // leaving the window.
            if (x > left) --x;
            ++i;
        } else if (c == Tab) {
            x = static_cast<std::uint16_t>(left + ((x - left) & ~7u) + 8);
            ++i;
        } else if (c == LineFeed) {
            ++i;
        } else if (c == CarriageReturn) {
            x = left;
            ++y;
            ++i;
        } else {
            // A run: this byte and those after it up to the next control
            // byte, the text's end or the window's right edge. All of them,
            // BEL and ESC included, are shown as characters.
            std::uint16_t length = 1;
            while (i + length < count && !EndsRun(text[i + length]) && x + length <= right) ++length;
            WriteRun(text + i, length, y, x);
            x = static_cast<std::uint16_t>(x + length);
            i = static_cast<std::uint16_t>(i + length);
        }
        if (x > right) {
            x = left;
            ++y;
        }
        if (y > Bottom()) {
            const std::uint8_t blank[2] = {' ', CurrentAttribute};
            ScrollWindowUp(Top(), left, Bottom(), right, 1, blank);
            y = Bottom();
        }
    }
    PlaceCursor(y, x);
}
