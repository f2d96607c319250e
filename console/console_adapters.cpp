// SPDX-License-Identifier: MIT
// The console's reach into the platform: the OS/2 video services in Os2
// mode, the BIOS video interrupt in Dos and Dpmi modes. No result of either
// is examined.
#include "console/console.h"

#include "lifetime/lifetime.h"
#include "platform/platform.h"

namespace {

bool InOs2Mode() { return PlatformMode == PlatformKind::Os2; }

std::uintptr_t Pack(std::uint8_t high, std::uint8_t low) { return (std::uintptr_t{high} << 8) | low; }

} // namespace

void QueryCursor(std::uint16_t& row, std::uint16_t& column)
{
    if (InOs2Mode()) {
        VioGetCurPos(&row, &column, 0);
        return;
    }
    Registers r;
    r.Eax = Pack(0x03, 0);
    r.Ebx = 0; // page 0
    VideoInterrupt(r);
    row = HighByte(r.Edx);
    column = LowByte(r.Edx);
}

void PlaceCursor(std::uint16_t row, std::uint16_t column)
{
    if (InOs2Mode()) {
        VioSetCurPos(row, column, 0);
        return;
    }
    Registers r;
    r.Eax = Pack(0x02, 0);
    r.Ebx = 0;
    r.Edx = Pack(static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(column));
    VideoInterrupt(r);
}

void ScrollWindowUp(std::uint16_t top, std::uint16_t left, std::uint16_t bottom, std::uint16_t right,
                    std::uint16_t lines, const std::uint8_t* cell)
{
    if (InOs2Mode()) {
        VioScrollUp(top, left, bottom, right, lines, cell, 0);
        return;
    }
    Registers r;
    r.Eax = Pack(0x06, static_cast<std::uint8_t>(lines));
    r.Ebx = Pack(cell[1], 0);
    r.Ecx = Pack(static_cast<std::uint8_t>(top), static_cast<std::uint8_t>(left));
    r.Edx = Pack(static_cast<std::uint8_t>(bottom), static_cast<std::uint8_t>(right));
    VideoInterrupt(r);
}

void WriteRun(const std::uint8_t* text, std::uint16_t length, std::uint16_t row, std::uint16_t column)
{
    if (InOs2Mode()) {
        VioWrtCharStrAtt(reinterpret_cast<const char*>(text), length, row, column, &CurrentAttribute, 0);
        return;
    }
    Registers r;
    r.Eax = 0x1300; // write mode 0: the cursor stays
    r.Ebx = Pack(0, CurrentAttribute);
    r.Ecx = length;
    r.Edx = Pack(static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(column));
    r.Ebp = reinterpret_cast<std::uintptr_t>(text);
    VideoInterrupt(r);
}
