// SPDX-License-Identifier: MIT
// The console's reach into the platform, each operation in its two halves:
// the OS/2 video services, and the BIOS video interrupt. No result of either
// is examined.
#include "console/console_internal.h"
#include "platform/platform.h"

namespace {

// The high byte is widened before the shift and lands in bits 8-15, as the BIOS wants its register
// pairs: row 24 and column 79 give 0x184F.
std::uintptr_t Pack(std::uint8_t high, std::uint8_t low) { return (std::uintptr_t{high} << 8) | low; }

} // namespace

void QueryCursorOs2(std::uint16_t& row, std::uint16_t& column) { VioGetCurPos(&row, &column, 0); }

void QueryCursorBios(std::uint16_t& row, std::uint16_t& column)
{
    Registers r;
    r.Eax = FunctionRegister(VideoFunction::GetCursorPosition);
    r.Ebx = 0; // page 0
    VideoInterrupt(r);
    // The BIOS answers with the row in DH and the column in DL, the same layout that
    // PlaceCursorBios packs.
    row = HighByte(r.Edx);
    column = LowByte(r.Edx);
}

void PlaceCursorOs2(std::uint16_t row, std::uint16_t column) { VioSetCurPos(row, column, 0); }

void PlaceCursorBios(std::uint16_t row, std::uint16_t column)
{
    Registers r;
    r.Eax = FunctionRegister(VideoFunction::SetCursorPosition);
    r.Ebx = 0;
    r.Edx = Pack(static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(column));
    VideoInterrupt(r);
}

void ScrollWindowUpOs2(std::uint16_t top, std::uint16_t left, std::uint16_t bottom, std::uint16_t right,
                       std::uint16_t lines, const std::uint8_t* cell)
{
    // The fill cell is a character and its attribute, and OS/2 uses both bytes.
    VioScrollUp(top, left, bottom, right, lines, cell, 0);
}

void ScrollWindowUpBios(std::uint16_t top, std::uint16_t left, std::uint16_t bottom, std::uint16_t right,
                        std::uint16_t lines, const std::uint8_t* cell)
{
    Registers r;
    // The line count shares the register with the function number and keeps only its low byte; the
    // BIOS takes a count of 0 as blanking the whole window.
    r.Eax = FunctionRegister(VideoFunction::ScrollUp, static_cast<std::uint8_t>(lines));
    // Only the attribute, cell[1], is passed on, in BH: the BIOS fills with spaces itself, so
    // cell[0] has no effect here.
    r.Ebx = Pack(cell[1], 0);
    r.Ecx = Pack(static_cast<std::uint8_t>(top), static_cast<std::uint8_t>(left));
    r.Edx = Pack(static_cast<std::uint8_t>(bottom), static_cast<std::uint8_t>(right));
    VideoInterrupt(r);
}

void WriteRunOs2(const std::uint8_t* text, std::uint16_t length, std::uint16_t row, std::uint16_t column)
{
    VioWrtCharStrAtt(reinterpret_cast<const char*>(text), length, row, column, &CurrentAttribute, 0);
}

void WriteRunBios(const std::uint8_t* text, std::uint16_t length, std::uint16_t row, std::uint16_t column)
{
    Registers r;
    r.Eax = FunctionRegister(VideoFunction::WriteString, 0); // write mode 0: the cursor stays
    // Page 0 in BH, the attribute in BL: in write mode 0 the text holds characters alone, and this
    // one attribute colours the whole run.
    r.Ebx = Pack(0, CurrentAttribute);
    r.Ecx = length;
    r.Edx = Pack(static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(column));
    r.Ebp = reinterpret_cast<std::uintptr_t>(text);
    VideoInterrupt(r);
}
