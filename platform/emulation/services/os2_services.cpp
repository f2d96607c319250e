// SPDX-License-Identifier: MIT
// The OS/2 video and keyboard services, on the one screen.
#include "platform/emulation/services/screen_services.h"

#include "platform/emulation/screen/screen_device.h"

#include <cstddef>

namespace {

namespace VioError {
constexpr std::uint16_t InvalidRow = 358;
constexpr std::uint16_t InvalidColumn = 359;
constexpr std::uint16_t InvalidHandle = 436;
constexpr std::uint16_t InvalidLength = 438;
} // namespace VioError
constexpr std::uint16_t KbdInvalidHandle = 439;

// Bit of the key record's status: a whole character was read.
constexpr std::uint8_t KeyFinal = 0x40;

constexpr std::uint16_t KbdWait = 0;

// The row is tested before the column, so a position wrong in both reports the row. On a screen of
// 25 by 80, row 25 gives 358, row 24 with column 80 gives 359, and 0 means both are in range.
std::uint16_t CheckPosition(const ScreenDevice& screen, std::uint16_t row, std::uint16_t column)
{
    if (row >= screen.Rows) return VioError::InvalidRow;
    if (column >= screen.Columns) return VioError::InvalidColumn;
    return 0;
}

} // namespace

std::uint16_t HostVioGetMode(VioModeInfo* mode, std::uint16_t vio)
{
    if (vio != 0) return VioError::InvalidHandle;
    // The caller sets Length to the bytes its record has room for; it must cover everything before
    // HorizontalResolution, since those fields are written unconditionally below.
    if (mode == nullptr || mode->Length < offsetof(VioModeInfo, HorizontalResolution)) return VioError::InvalidLength;
    const ScreenDevice& screen = OpenServicesScreen();
    mode->Type = 1;    // text, colour
    mode->Colours = 4; // 2^4 colours
    mode->Columns = screen.Columns;
    mode->Rows = screen.Rows;
    // The two resolutions are filled in only when Length reaches past both, so a shorter record is
    // not overrun. 80 columns by 25 rows give 720 by 400.
    if (mode->Length >= offsetof(VioModeInfo, Reserved)) {
        mode->HorizontalResolution = static_cast<std::uint16_t>(screen.Columns * 9u);
        mode->VerticalResolution = static_cast<std::uint16_t>(screen.Rows * 16u);
    }
    return 0;
}

std::uint16_t HostVioGetCurPos(std::uint16_t* row, std::uint16_t* column, std::uint16_t vio)
{
    if (vio != 0) return VioError::InvalidHandle;
    std::uint16_t r = 0;
    std::uint16_t c = 0;
    OpenServicesScreen();
    ScreenLearnCursor(r, c);
    *row = r;
    *column = c;
    return 0;
}

std::uint16_t HostVioSetCurPos(std::uint16_t row, std::uint16_t column, std::uint16_t vio)
{
    if (vio != 0) return VioError::InvalidHandle;
    if (const std::uint16_t error = CheckPosition(OpenServicesScreen(), row, column); error != 0) return error;
    ScreenPlaceCursor(row, column);
    return 0;
}

std::uint16_t HostVioScrollUp(std::uint16_t top, std::uint16_t left, std::uint16_t bottom, std::uint16_t right,
                              std::uint16_t lines, const std::uint8_t* cell, std::uint16_t vio)
{
    if (vio != 0) return VioError::InvalidHandle;
    const ScreenDevice& screen = OpenServicesScreen();
    // Only the upper-left corner must lie on the screen: the lower-right one may lie beyond it, as
    // ScreenScrollUp clips the rectangle. On 25 by 80, corners 0, 0 and 65535, 65535 with 65535
    // lines blank the whole screen.
    if (top >= screen.Rows || top > bottom) return VioError::InvalidRow;
    if (left >= screen.Columns || left > right) return VioError::InvalidColumn;
    ScreenScrollUp(top, left, bottom, right, lines, ScreenCell{cell[0], cell[1]});
    return 0;
}

std::uint16_t HostVioWrtCharStrAtt(const char* text, std::uint16_t length, std::uint16_t row,
                                   std::uint16_t column, const std::uint8_t* attribute, std::uint16_t vio)
{
    if (vio != 0) return VioError::InvalidHandle;
    if (const std::uint16_t error = CheckPosition(OpenServicesScreen(), row, column); error != 0) return error;
    // The length needs no check against the screen, because the run wraps at the right edge and
    // stops at the last cell. The cursor stays put.
    ScreenWriteRun(reinterpret_cast<const std::uint8_t*>(text), length, row, column, *attribute);
    return 0;
}

std::uint16_t HostKbdCharIn(KeyInfo* key, std::uint16_t wait, std::uint16_t kbd)
{
    if (kbd != 0) return KbdInvalidHandle;
    ScreenKey got{0, 0};
    OpenServicesScreen();
    // Any wait value other than 0 only polls.
    bool have = ScreenReadKey(got, wait == KbdWait);
    if (!have && wait == KbdWait) {
        // The keyboard went away: Enter ends whatever line was being read.
        got = EnterKey;
        have = true;
    }
    *key = KeyInfo{};
    // With no key the cleared record stands and the call still returns 0, so the caller must look
    // at Status to tell. Grey keys keep their character 0xE0 here.
    if (have) {
        key->Character = got.Character;
        key->ScanCode = got.ScanCode;
        key->Status = KeyFinal;
    }
    return 0;
}
