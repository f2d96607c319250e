// SPDX-License-Identifier: MIT
// The BIOS video (interrupt 10h) and keyboard (interrupt 16h) services of
// the DOS and DPMI modes, on the same screen as the OS/2 services.
#include "platform/emulation/services/screen_services.h"

#include "platform/emulation/screen/screen_device.h"
#include "platform/emulation/screen/screen_keys.h"

namespace {

// Video mode 3 is colour text of 80 columns, 1 of 40; a screen narrower
// than 80 columns counts as the 40-column one, so nothing is written past
// its right edge.
constexpr std::uint8_t VideoMode80 = 3;
constexpr std::uint8_t VideoMode40 = 1;

std::uint8_t Row(const Registers& r) { return HighByte(r.Edx); }
std::uint8_t Column(const Registers& r) { return LowByte(r.Edx); }

void GetVideoMode(Registers& r)
{
    const ScreenDevice& screen = OpenServicesScreen();
    const bool wide = screen.Columns >= 80;
    r.Eax = WithLowByte(r.Eax, wide ? VideoMode80 : VideoMode40);
    r.Eax = WithHighByte(r.Eax, wide ? 80 : 40);
    r.Ebx = WithHighByte(r.Ebx, 0); // active page
}

void GetCursor(Registers& r)
{
    std::uint16_t row = 0;
    std::uint16_t column = 0;
    OpenServicesScreen();
    ScreenLearnCursor(row, column);
    r.Edx = WithHighByte(r.Edx, static_cast<std::uint8_t>(row));
    r.Edx = WithLowByte(r.Edx, static_cast<std::uint8_t>(column));
    r.Ecx = WithLowWord(r.Ecx, 0x0607); // the usual underline cursor shape
}

// AL lines (0: blank the window), BH fill attribute, CH/CL top left,
// DH/DL bottom right.
void ScrollUp(Registers& r)
{
    const std::uint16_t top = HighByte(r.Ecx);
    const std::uint16_t left = LowByte(r.Ecx);
    const std::uint16_t bottom = Row(r);
    const std::uint16_t right = Column(r);
    const std::uint8_t lines = LowByte(r.Eax);
    const std::uint16_t count = lines == 0 ? ScreenRowsMax : lines;
    OpenServicesScreen();
    ScreenScrollUp(top, left, bottom, right, count, ScreenCell{' ', HighByte(r.Ebx)});
}

// AL write mode: 0 and 1 write CX characters at EBP in attribute BL at
// DH/DL, 1 moving the cursor after them. Modes 2 and 3 (character and
// attribute pairs) have no use here and do nothing.
void SetCursor(const Registers& r)
{
    OpenServicesScreen();
    ScreenPlaceCursor(Row(r), Column(r));
}

void WriteString(Registers& r)
{
    const std::uint8_t mode = LowByte(r.Eax);
    if (mode > 1) return;
    const ScreenDevice& screen = OpenServicesScreen();
    const std::uint16_t row = Row(r);
    const std::uint16_t column = Column(r);
    if (row >= screen.Rows || column >= screen.Columns) return;
    const std::size_t length = LowWord(r.Ecx);
    ScreenWriteRun(reinterpret_cast<const std::uint8_t*>(r.Ebp), length, row, column, LowByte(r.Ebx));
    if (mode == 1) {
        const std::size_t end = static_cast<std::size_t>(row) * screen.Columns + column + length;
        const std::size_t last = static_cast<std::size_t>(screen.Rows) * screen.Columns - 1;
        const std::size_t at = end < last ? end : last;
        ScreenPlaceCursor(static_cast<std::uint16_t>(at / screen.Columns),
                          static_cast<std::uint16_t>(at % screen.Columns));
    }
}

} // namespace

void HostVideoInterrupt(Registers& r)
{
    switch (static_cast<VideoFunction>(HighByte(r.Eax))) {
    case VideoFunction::SetCursorPosition: return SetCursor(r);
    case VideoFunction::GetCursorPosition: return GetCursor(r);
    case VideoFunction::ScrollUp: return ScrollUp(r);
    case VideoFunction::GetVideoMode: return GetVideoMode(r);
    case VideoFunction::WriteString: return WriteString(r);
    }
    // The BIOS ignores what it does not know.
}

// ReadKey waits for a key (grey keys as character 0), ReadEnhancedKey
// likewise for the enhanced keyboard (grey keys as 0xE0). AL character, AH
// scan code.
void HostKeyboardInterrupt(Registers& r)
{
    const auto function = static_cast<KeyboardFunction>(HighByte(r.Eax));
    if (function != KeyboardFunction::ReadKey && function != KeyboardFunction::ReadEnhancedKey) return;
    ScreenKey key{0, 0};
    OpenServicesScreen();
    if (!ScreenReadKey(key, true)) key = EnterKey;
    if (function == KeyboardFunction::ReadKey && key.Character == GreyKeyCharacter && key.ScanCode != 0) key.Character = 0;
    r.Eax = WithLowWord(r.Eax, static_cast<std::uint16_t>((key.ScanCode << 8) | key.Character));
}
