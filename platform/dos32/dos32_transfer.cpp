// SPDX-License-Identifier: MIT
// DOS's and the BIOS's services for a program whose memory lies anywhere in
// the 4 GB: real-mode code sees only the first megabyte, so every argument
// they read or write in memory is copied through the transfer buffer in the
// program's segment, and the registers name it there. Each function that
// takes memory has its slot in one table; the others pass unchanged.
#include "platform/dos32/dos32_platform.h"

namespace {

constexpr std::uint32_t DosVector = 0x21;
constexpr std::uint32_t VideoVector = 0x10;
constexpr std::uint32_t KeyboardVector = 0x16;

// DOS names a file in at most 128 bytes, its terminating zero included.
constexpr std::size_t NameRoom = 128;

enum class Argument : std::uint8_t {
    NameInDx,      // a zero-terminated name at DS:DX
    NameInSi,      // the same at DS:SI (the extended open)
    NamesInDxDi,   // two names, at DS:DX and ES:DI (rename)
    BytesOutAtDx,  // CX bytes that DOS writes at DS:DX (read)
    BytesInAtDx,   // CX bytes that DOS reads at DS:DX (write)
};

struct ArgumentSlot {
    std::uint8_t Function; // in AH
    Argument What;
};

constexpr ArgumentSlot DosArguments[] = {
    {0x3F, Argument::BytesOutAtDx}, // read from a handle
    {0x40, Argument::BytesInAtDx},  // write to a handle (none: cut the file there)
    {0x41, Argument::NameInDx},     // delete a file
    {0x43, Argument::NameInDx},     // get or set the attributes
    {0x4E, Argument::NameInDx},     // find first (the caller put the transfer area low)
    {0x56, Argument::NamesInDxDi},  // rename
    {0x6C, Argument::NameInSi},     // extended open
};

// Copies a name into the buffer at `at`; the name is cut at the room DOS
// allows, so that DOS refuses it rather than read past it.
std::uintptr_t PutName(std::size_t at, std::uintptr_t name)
{
    const auto* from = reinterpret_cast<const char*>(name);
    char* to = reinterpret_cast<char*>(TransferBuffer + at);
    std::size_t i = 0;
    for (; i + 1 < NameRoom && from[i] != '\0'; ++i) to[i] = from[i];
    to[i] = '\0';
    return RealOffset(to);
}

// The bytes of the next piece: what is left, at most the buffer's size.
std::uint16_t Piece(std::uint16_t wanted, std::uint16_t done)
{
    const std::uint16_t left = static_cast<std::uint16_t>(wanted - done);
    return left < TransferBytes ? left : static_cast<std::uint16_t>(TransferBytes);
}

// A read in pieces of the buffer's size, until DOS gives fewer bytes than
// asked; an error after some bytes arrived answers what arrived.
void ReadThrough(Registers& registers)
{
    auto* to = reinterpret_cast<std::uint8_t*>(registers.Edx);
    const std::uint16_t wanted = LowWord(registers.Ecx);
    std::uint16_t done = 0;
    while (done < wanted) {
        Registers piece = registers;
        const std::uint16_t asked = Piece(wanted, done);
        piece.Ecx = asked;
        piece.Edx = RealOffset(TransferBuffer);
        RealModeInterrupt(piece, DosVector);
        if (piece.Carry) {
            if (done == 0) {
                registers = piece;
                return;
            }
            break;
        }
        const std::uint16_t got = LowWord(piece.Eax);
        for (std::uint16_t i = 0; i < got; ++i) to[done + i] = TransferBuffer[i];
        done = static_cast<std::uint16_t>(done + got);
        if (got < asked) break;
    }
    registers.Eax = done;
    registers.Carry = false;
}

// A write in pieces; a short or refused piece ends it as DOS would. A write
// of no bytes cuts the file at the handle's position and passes as it is.
void WriteThrough(Registers& registers)
{
    const auto* from = reinterpret_cast<const std::uint8_t*>(registers.Edx);
    const std::uint16_t wanted = LowWord(registers.Ecx);
    std::uint16_t done = 0;
    do {
        Registers piece = registers;
        const std::uint16_t asked = Piece(wanted, done);
        for (std::uint16_t i = 0; i < asked; ++i) TransferBuffer[i] = from[done + i];
        piece.Ecx = asked;
        piece.Edx = RealOffset(TransferBuffer);
        RealModeInterrupt(piece, DosVector);
        if (piece.Carry) {
            if (done == 0) {
                registers = piece;
                return;
            }
            break;
        }
        const std::uint16_t put = LowWord(piece.Eax);
        done = static_cast<std::uint16_t>(done + put);
        if (put < asked) break;
    } while (done < wanted);
    registers.Eax = done;
    registers.Carry = false;
}

} // namespace

extern "C" void DosInterrupt21(Registers& registers)
{
    const std::uint8_t function = HighByte(registers.Eax);
    for (const ArgumentSlot& slot : DosArguments) {
        if (slot.Function != function) continue;
        // The caller's registers keep their flat addresses; DOS gets the copies'.
        Registers dos = registers;
        switch (slot.What) {
        case Argument::BytesOutAtDx: ReadThrough(registers); return;
        case Argument::BytesInAtDx: WriteThrough(registers); return;
        case Argument::NameInDx: dos.Edx = PutName(0, registers.Edx); break;
        case Argument::NameInSi: dos.Esi = PutName(0, registers.Esi); break;
        case Argument::NamesInDxDi:
            dos.Edx = PutName(0, registers.Edx);
            dos.Edi = PutName(NameRoom, registers.Edi);
            break;
        }
        RealModeInterrupt(dos, DosVector);
        dos.Edx = registers.Edx;
        dos.Esi = registers.Esi;
        dos.Edi = registers.Edi;
        registers = dos;
        return;
    }
    RealModeInterrupt(registers, DosVector);
}

// The one video function with memory: the string of function 13h, CX bytes
// at ES:BP.
void BiosVideo(Registers& registers)
{
    if (HighByte(registers.Eax) != static_cast<std::uint8_t>(VideoFunction::WriteString)) {
        RealModeInterrupt(registers, VideoVector);
        return;
    }
    const auto* text = reinterpret_cast<const std::uint8_t*>(registers.Ebp);
    const std::uint16_t length = LowWord(registers.Ecx) < TransferBytes ? LowWord(registers.Ecx) : TransferBytes;
    for (std::uint16_t i = 0; i < length; ++i) TransferBuffer[i] = text[i];
    Registers bios = registers;
    bios.Ecx = length;
    bios.Ebp = RealOffset(TransferBuffer);
    RealModeInterrupt(bios, VideoVector);
    bios.Ebp = registers.Ebp;
    registers = bios;
}

void BiosKeyboard(Registers& registers) { RealModeInterrupt(registers, KeyboardVector); }
