// SPDX-License-Identifier: MIT
// Terminal output: escape sequences and code page 437 glyphs in UTF-8.
#include "platform/linux/screen/terminal/screen_terminal_output.h"

#include "platform/linux/posix_helpers.h"
#include "platform/emulation/screen/screen_code_page.h"

namespace {

// Room kept for the longest single item put (an SGR sequence).
constexpr std::size_t ItemBytesMax = 32;

// The PC numbers its colours blue, green, red; ANSI red, green, blue.
unsigned AnsiColour(unsigned pcColour) { return ((pcColour & 1) << 2) | (pcColour & 2) | ((pcColour & 4) >> 2); }

// A service whose output outgrows the buffer sends it in pieces.
void MakeRoom(TerminalOutput& out, std::size_t bytes)
{
    if (out.Count + bytes <= sizeof out.Bytes) return;
    HostWriteAll(out.Terminal, out.Bytes, out.Count);
    out.Count = 0;
}

void PutByte(TerminalOutput& out, char byte) { out.Bytes[out.Count++] = byte; }

} // namespace

void StartOutput(TerminalOutput& out, int terminal)
{
    out.Terminal = terminal;
    out.Count = 0;
}

void PutText(TerminalOutput& out, const char* text)
{
    for (; *text != '\0'; ++text) {
        MakeRoom(out, 1);
        PutByte(out, *text);
    }
}

void PutNumber(TerminalOutput& out, unsigned value)
{
    char digits[12];
    std::size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    MakeRoom(out, count);
    while (count > 0) PutByte(out, digits[--count]);
}

void PutCursorPosition(TerminalOutput& out, std::uint16_t row, std::uint16_t column)
{
    MakeRoom(out, ItemBytesMax);
    PutText(out, "\x1b[");
    PutNumber(out, row + 1u);
    PutText(out, ";");
    PutNumber(out, column + 1u);
    PutText(out, "H");
}

void PutAttribute(TerminalOutput& out, std::uint8_t attribute)
{
    MakeRoom(out, ItemBytesMax);
    PutText(out, "\x1b[0");
    if ((attribute & 0x7F) != ScreenAttributeNormal) {
        const unsigned foreground = AnsiColour(attribute & 7u);
        PutText(out, ";");
        PutNumber(out, ((attribute & 0x08) != 0 ? 90u : 30u) + foreground);
        PutText(out, ";");
        PutNumber(out, 40u + AnsiColour((attribute >> 4) & 7u));
    }
    if ((attribute & 0x80) != 0) PutText(out, ";5");
    PutText(out, "m");
}

void PutBackground(TerminalOutput& out, std::uint8_t attribute)
{
    MakeRoom(out, ItemBytesMax);
    if ((attribute & 0x7F) == ScreenAttributeNormal) {
        PutText(out, "\x1b[0m");
        return;
    }
    PutText(out, "\x1b[0;");
    PutNumber(out, 40u + AnsiColour((attribute >> 4) & 7u));
    PutText(out, "m");
}

void PutGlyph(TerminalOutput& out, std::uint8_t byte)
{
    MakeRoom(out, GlyphBytesMax);
    out.Count += EncodeGlyph(byte, out.Bytes + out.Count);
}

void FinishOutput(TerminalOutput& out)
{
    // A terminal that went away takes nothing more; nothing tells the
    // services' callers.
    HostWriteAll(out.Terminal, out.Bytes, out.Count);
    out.Count = 0;
}
