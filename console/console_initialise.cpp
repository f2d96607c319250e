// SPDX-License-Identifier: MIT
// The console module's initialiser: the screen's size and the window,
// then the two standard channels taken over by the console's slots.
#include "console/console_internal.h"
#include "platform/platform.h"

namespace {

constexpr std::uint16_t FallbackColumns = 80;
constexpr std::uint16_t FallbackRows = 25;
// The window's corners hold a row and a column in a byte each.
constexpr std::uint16_t CountMax = 256;

std::uint16_t ColumnCode(std::uint16_t columns)
{
    switch (columns) {
    case 80: return 1;
    case 132: return 2;
    default: return 0; // 40, and any other count
    }
}

std::uint16_t RowCode(std::uint16_t rows)
{
    switch (rows) {
    case 28: return 0x10;
    case 43: return 0x20;
    case 50: return 0x30;
    default: return 0; // 25, and any other count
    }
}

// A size query that failed, or a size the window cannot describe, would
// give a window that does not fit the screen.
std::uint16_t Usable(std::uint16_t count, std::uint16_t fallback)
{
    if (count == 0) return fallback;
    return count > CountMax ? CountMax : count;
}

} // namespace

void ReadScreenSizeOs2()
{
    VioModeInfo mode{};
    mode.Length = sizeof mode;
    VioGetMode(&mode, 0);
    ScreenColumns = Usable(mode.Columns, FallbackColumns);
    ScreenRows = Usable(mode.Rows, FallbackRows);
    ScreenMode = ColumnCode(ScreenColumns);
}

void ReadScreenSizeBios()
{
    Registers r;
    r.Eax = FunctionRegister(VideoFunction::GetVideoMode);
    VideoInterrupt(r);
    const std::uint8_t videoMode = LowByte(r.Eax);
    const bool narrow = videoMode == 0 || videoMode == 1;
    ScreenColumns = narrow ? 40 : 80;
    ScreenMode = narrow ? 0 : 1;
    // Without the low-memory mapping there is no BIOS data area to read.
    if (LowMemoryAddress == 0) {
        ScreenRows = FallbackRows;
        return;
    }
    const auto* rowsMinusOne = reinterpret_cast<const volatile std::uint8_t*>(LowMemoryAddress + 0x484);
    ScreenRows = static_cast<std::uint16_t>(*rowsMinusOne + 1);
}

void InitialiseConsole()
{
    CurrentAttribute = 7;
    ConsolePersonality->ReadScreenSize();
    ScreenMode = static_cast<std::uint16_t>(ScreenMode + RowCode(ScreenRows));
    WindowTopLeft = 0;
    WindowBottomRight = static_cast<std::uint16_t>(((ScreenRows - 1) << 8) | (ScreenColumns - 1));
    if (ConsolePersonality->CalibrateDelay != nullptr) ConsolePersonality->CalibrateDelay();
    BindToConsole(InputChannel);
    InputChannel.Mode = ChannelMode::Input;
    BindToConsole(OutputChannel);
    OutputChannel.Mode = ChannelMode::Output;
}
