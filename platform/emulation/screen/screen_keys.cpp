// SPDX-License-Identifier: MIT
// Decoding terminal input into PC keys. Terminals send the extended keys
// as escape sequences (CSI or SS3, in the xterm, VT220 and Linux console
// forms); modifiers in them are not reported, as the PC's character and
// scan code carry none.
#include "platform/emulation/screen/screen_keys.h"

#include "platform/emulation/screen/screen_code_page.h"

namespace {

constexpr std::uint8_t Escape = 0x1B;

namespace Scan {
constexpr std::uint8_t Escape = 0x01;
constexpr std::uint8_t Backspace = 0x0E;
constexpr std::uint8_t Tab = 0x0F;
constexpr std::uint8_t Enter = 0x1C;
constexpr std::uint8_t F1 = 0x3B; // F1 to F10 follow one another
constexpr std::uint8_t F11 = 0x85;
constexpr std::uint8_t F12 = 0x86;
constexpr std::uint8_t Home = 0x47;
constexpr std::uint8_t Up = 0x48;
constexpr std::uint8_t PageUp = 0x49;
constexpr std::uint8_t Left = 0x4B;
constexpr std::uint8_t Right = 0x4D;
constexpr std::uint8_t End = 0x4F;
constexpr std::uint8_t Down = 0x50;
constexpr std::uint8_t PageDown = 0x51;
constexpr std::uint8_t Insert = 0x52;
constexpr std::uint8_t Delete = 0x53;
} // namespace Scan

DecodedKey Key(std::size_t used, std::uint8_t character, std::uint8_t scan)
{
    return DecodedKey{KeyDecoding::Key, used, ScreenKey{character, scan}};
}
DecodedKey Grey(std::size_t used, std::uint8_t scan) { return Key(used, GreyKeyCharacter, scan); }
DecodedKey Function(std::size_t used, std::uint8_t scan) { return Key(used, FunctionKeyCharacter, scan); }
DecodedKey Skip(std::size_t used) { return DecodedKey{KeyDecoding::Skipped, used, ScreenKey{0, 0}}; }
DecodedKey NeedMore() { return DecodedKey{KeyDecoding::NeedMore, 0, ScreenKey{0, 0}}; }

// US keyboard: the scan code of the key that types each printable
// character, shifted or not, from the blank (0x20) to the tilde (0x7E).
constexpr std::uint8_t PrintableScanCodes[95] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35, // ' ' to '/'
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,                                     // '0' to '9'
    0x27, 0x27, 0x33, 0x0D, 0x34, 0x35, 0x03,                                                       // ':' to '@'
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,                   // 'A' to 'M'
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,                   // 'N' to 'Z'
    0x1A, 0x2B, 0x1B, 0x07, 0x0C, 0x29,                                                             // '[' to '`'
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,                   // 'a' to 'm'
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,                   // 'n' to 'z'
    0x1A, 0x2B, 0x1B, 0x29,                                                                         // '{' to '~'
};

// The final letter of a cursor-key or SS3 sequence.
DecodedKey LetterKey(std::size_t used, std::uint8_t letter)
{
    switch (letter) {
    case 'A': return Grey(used, Scan::Up);
    case 'B': return Grey(used, Scan::Down);
    case 'C': return Grey(used, Scan::Right);
    case 'D': return Grey(used, Scan::Left);
    case 'H': return Grey(used, Scan::Home);
    case 'F': return Grey(used, Scan::End);
    case 'P':
    case 'Q':
    case 'R':
    case 'S': return Function(used, static_cast<std::uint8_t>(Scan::F1 + (letter - 'P')));
    case 'M': return Key(used, 13, Scan::Enter); // the keypad's Enter
    case 'Z': return Function(used, Scan::Tab);  // Shift+Tab
    default: return Skip(used);
    }
}

// CSI n ~, the VT220 editing and function keys.
DecodedKey NumberedKey(std::size_t used, unsigned number)
{
    switch (number) {
    case 1:
    case 7: return Grey(used, Scan::Home);
    case 2: return Grey(used, Scan::Insert);
    case 3: return Grey(used, Scan::Delete);
    case 4:
    case 8: return Grey(used, Scan::End);
    case 5: return Grey(used, Scan::PageUp);
    case 6: return Grey(used, Scan::PageDown);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return Function(used, static_cast<std::uint8_t>(Scan::F1 + (number - 11)));
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return Function(used, static_cast<std::uint8_t>(Scan::F1 + 5 + (number - 17)));
    case 23: return Function(used, Scan::F11);
    case 24: return Function(used, Scan::F12);
    default: return Skip(used);
    }
}

// ESC [ parameters final. The first parameter says which key for '~'.
DecodedKey DecodeControlSequence(const std::uint8_t* bytes, std::size_t count)
{
    std::size_t i = 2;
    // The Linux console's F1 to F5: ESC [ [ A to E.
    if (i < count && bytes[i] == '[') {
        if (i + 1 >= count) return NeedMore();
        const std::uint8_t letter = bytes[i + 1];
        if (letter >= 'A' && letter <= 'E') return Function(i + 2, static_cast<std::uint8_t>(Scan::F1 + (letter - 'A')));
        return Skip(i + 2);
    }
    unsigned first = 0;
    bool inFirst = true;
    for (; i < count; ++i) {
        const std::uint8_t byte = bytes[i];
        if (byte >= '0' && byte <= '9') {
            if (inFirst && first < 1000) first = first * 10 + (byte - '0');
        } else if (byte == ';' || byte == ':') {
            inFirst = false;
        } else if (byte >= 0x20 && byte <= 0x3F) {
            // other parameter and intermediate bytes: part of the sequence
        } else if (byte >= 0x40 && byte <= 0x7E) {
            return byte == '~' ? NumberedKey(i + 1, first) : LetterKey(i + 1, byte);
        } else {
            return Skip(i); // not a sequence after all
        }
    }
    return NeedMore();
}

// A character typed as UTF-8: the code page's byte for it, when it has one.
DecodedKey DecodeText(const std::uint8_t* bytes, std::size_t count)
{
    const std::uint8_t lead = bytes[0];
    std::size_t length = 0;
    std::uint32_t point = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        point = lead & 0x1Fu;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        point = lead & 0x0Fu;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        point = lead & 0x07u;
    } else {
        return Skip(1);
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (i >= count) return NeedMore();
        if ((bytes[i] & 0xC0) != 0x80) return Skip(i);
        point = (point << 6) | (bytes[i] & 0x3Fu);
    }
    const int byte = ByteOfCodePoint(point);
    if (byte < 0) return Skip(length);
    return Key(length, static_cast<std::uint8_t>(byte), 0);
}

DecodedKey DecodeEscape(const std::uint8_t* bytes, std::size_t count, bool complete)
{
    if (count == 1) return complete ? Key(1, Escape, Scan::Escape) : NeedMore();
    DecodedKey key{};
    if (bytes[1] == '[') {
        key = DecodeControlSequence(bytes, count);
    } else if (bytes[1] == 'O') {
        key = count < 3 ? NeedMore() : LetterKey(3, bytes[2]);
    } else {
        // ESC and a key is Alt with that key: the PC has no such character,
        // so the Escape key comes first and the key after it.
        return Key(1, Escape, Scan::Escape);
    }
    if (key.Result == KeyDecoding::NeedMore && complete) return Key(1, Escape, Scan::Escape);
    return key;
}

} // namespace

DecodedKey DecodeKey(const std::uint8_t* bytes, std::size_t count, bool complete)
{
    if (count == 0) return DecodedKey{KeyDecoding::Empty, 0, ScreenKey{0, 0}};
    const std::uint8_t byte = bytes[0];
    if (byte == Escape) return DecodeEscape(bytes, count, complete);
    if (byte == 0x7F || byte == 0x08) return Key(1, 8, Scan::Backspace);
    if (byte == '\r') return Key(1, 13, Scan::Enter);
    // The line discipline turns a carriage return typed while the terminal
    // is not raw into a line feed: either one is Enter.
    if (byte == '\n') return Key(1, 13, Scan::Enter);
    if (byte == '\t') return Key(1, 9, Scan::Tab);
    if (byte == 0x00) return Function(1, 0x03); // Ctrl+@
    if (byte < 0x20) {
        // Ctrl with a letter, or with one of @ [ \ ] ^ _.
        return Key(1, byte, PrintableScanCodes[byte + 0x40 - 0x20]);
    }
    if (byte < 0x7F) return Key(1, byte, PrintableScanCodes[byte - 0x20]);
    const DecodedKey text = DecodeText(bytes, count);
    if (text.Result == KeyDecoding::NeedMore && complete) return Skip(1);
    return text;
}
