// SPDX-License-Identifier: MIT
// Keyboard input: key codes, and edited lines with echo for InputChannel.
#include "console/console_internal.h"
#include "platform/platform.h"

namespace {

constexpr std::uint8_t Backspace = 8;
constexpr std::uint8_t CarriageReturn = 13;
constexpr std::uint8_t LineFeed = 10;
// An extended key's character under OS/2 when it is one of the grey keys.
constexpr std::uint8_t GreyKey = 0xE0;

} // namespace

void ReadKeyOs2(std::uint8_t& character, std::uint8_t& scanCode)
{
    KeyInfo key{};
    KbdCharIn(&key, 0, 0);
    character = key.Character;
    scanCode = key.ScanCode;
    if (character == GreyKey && scanCode != 0) character = 0;
}

void ReadKeyBios(std::uint8_t& character, std::uint8_t& scanCode)
{
    Registers r;
    r.Eax = FunctionRegister(KeyboardFunction::ReadKey);
    KeyboardInterrupt(r);
    character = LowByte(r.Eax);
    scanCode = HighByte(r.Eax);
}

// An extended key is two codes: 0, then its scan code on the next call.
std::uint8_t ReadKeyCode()
{
    if (PendingScanCode != 0) {
        const std::uint8_t scan = PendingScanCode;
        PendingScanCode = 0;
        return scan;
    }
    std::uint8_t character = 0;
    std::uint8_t scan = 0;
    ConsolePersonality->ReadKey(character, scan);
    if (character == 0) PendingScanCode = scan;
    return character;
}

void ConsoleReadLine(TextChannel& channel)
{
    const std::int32_t room = channel.BufferSize - 2;
    std::int32_t count = 0;
    for (;;) {
        const std::uint8_t code = ReadKeyCode();
        if (code == 0) {
            ReadKeyCode(); // the extended key's scan code: no place in a line
        } else if (code == Backspace) {
            if (count > 0) {
                const std::uint8_t rubOut[3] = {Backspace, ' ', Backspace};
                WriteToScreen(rubOut, 3);
                --count;
            }
        } else if (code == CarriageReturn) {
            channel.Buffer[count++] = CarriageReturn;
            channel.Buffer[count++] = LineFeed;
            channel.BufferPos = 0;
            channel.BufferEnd = count;
            WriteToScreen(&code, 1);
            return;
        } else if (code >= 32 && count < room) {
            channel.Buffer[count++] = code;
            WriteToScreen(&code, 1);
        }
    }
}
