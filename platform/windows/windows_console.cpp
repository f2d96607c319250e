// SPDX-License-Identifier: MIT
// The Windows console as the emulation's screen: the screen is the
// console's visible window, its rows counted from the window's top, and
// every change of the cell grid is written into the console's screen
// buffer at the window's place.
//
// The console is opened by its own name, CONOUT$, so that the line reaches
// it with standard output redirected; a process without a console (a
// service, a detached process) gets the in-memory screen, which shows
// nothing.
//
// Cells are written as UTF-16 glyphs of code page 437, the screen's own
// code page, so the console shows the screen's bytes above 127 whatever its
// output code page is, and the console's code page, modes and keys are
// never changed: a run that is ended at any moment (Ctrl-C included) has
// nothing to give back, and keys typed while it runs stay in the console's
// input for the next program, since nothing here reads the input unless a
// key is asked for.
//
// At the window's bottom, a scroll of the whole window moves the window
// down the buffer while there is room below it, so that the lines above go
// into the console's scroll-back as a terminal's do; only with no room left
// is the buffer itself scrolled, its oldest line then dropped.
#include "platform/emulation/screen/screen_back_end.h"
#include "platform/emulation/screen/screen_code_page.h"
#include "platform/windows/windows_internal.h"

namespace {

HANDLE Output = INVALID_HANDLE_VALUE;
HANDLE Input = INVALID_HANDLE_VALUE;

bool Window(CONSOLE_SCREEN_BUFFER_INFO& info) { return GetConsoleScreenBufferInfo(Output, &info) != 0; }

std::uint16_t Clamp(int value, std::uint16_t low, std::uint16_t high)
{
    if (value < low) return low;
    return value > high ? high : static_cast<std::uint16_t>(value);
}

void LearnCursor(ScreenDevice& screen)
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!Window(info)) return;
    screen.CursorRow = Clamp(info.dwCursorPosition.Y - info.srWindow.Top, 0, static_cast<std::uint16_t>(screen.Rows - 1));
    screen.CursorColumn =
        Clamp(info.dwCursorPosition.X - info.srWindow.Left, 0, static_cast<std::uint16_t>(screen.Columns - 1));
}

bool Open(ScreenDevice& screen, ScreenLimits limits)
{
    Output = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (Output == INVALID_HANDLE_VALUE || !Window(info)) {
        if (Output != INVALID_HANDLE_VALUE) CloseHandle(Output);
        Output = INVALID_HANDLE_VALUE;
        return false;
    }
    screen.Rows = Clamp(info.srWindow.Bottom - info.srWindow.Top + 1, 1, limits.RowsMax);
    screen.Columns = Clamp(info.srWindow.Right - info.srWindow.Left + 1, limits.ColumnsMin, limits.ColumnsMax);
    BlankCells(screen);
    LearnCursor(screen);
    return true;
}

void Release(ScreenDevice&) {}

void Close(ScreenDevice&)
{
    if (Output != INVALID_HANDLE_VALUE) CloseHandle(Output);
    if (Input != INVALID_HANDLE_VALUE) CloseHandle(Input);
    Output = INVALID_HANDLE_VALUE;
    Input = INVALID_HANDLE_VALUE;
}

void ShowCursor(ScreenDevice& screen)
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!Window(info)) return;
    const COORD at{static_cast<SHORT>(info.srWindow.Left + screen.CursorColumn),
                   static_cast<SHORT>(info.srWindow.Top + screen.CursorRow)};
    SetConsoleCursorPosition(Output, at);
}

// One row's part of the cells, as glyphs and attributes.
void ShowRowCells(ScreenDevice& screen, const CONSOLE_SCREEN_BUFFER_INFO& info, std::uint16_t row,
                  std::uint16_t column, std::uint16_t count)
{
    WCHAR glyphs[256];
    WORD attributes[256];
    while (count > 0) {
        const std::uint16_t part = count < 256 ? count : 256;
        for (std::uint16_t i = 0; i < part; ++i) {
            const ScreenCell cell = CellAt(screen, row, static_cast<std::uint16_t>(column + i));
            glyphs[i] = static_cast<WCHAR>(GlyphCodePoint(cell.Character));
            attributes[i] = cell.Attribute;
        }
        const COORD at{static_cast<SHORT>(info.srWindow.Left + column), static_cast<SHORT>(info.srWindow.Top + row)};
        DWORD done = 0;
        WriteConsoleOutputCharacterW(Output, glyphs, part, at, &done);
        WriteConsoleOutputAttribute(Output, attributes, part, at, &done);
        column = static_cast<std::uint16_t>(column + part);
        count = static_cast<std::uint16_t>(count - part);
    }
}

void ShowCells(ScreenDevice& screen, std::uint16_t row, std::uint16_t column, std::size_t count)
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!Window(info)) return;
    while (count > 0 && row < screen.Rows) {
        const std::size_t room = screen.Columns - column;
        const std::size_t part = count < room ? count : room;
        ShowRowCells(screen, info, row, column, static_cast<std::uint16_t>(part));
        count -= part;
        column = 0;
        ++row;
    }
}

void Fill(COORD at, DWORD count, ScreenCell fill)
{
    DWORD done = 0;
    FillConsoleOutputCharacterW(Output, static_cast<WCHAR>(GlyphCodePoint(fill.Character)), count, at, &done);
    FillConsoleOutputAttribute(Output, fill.Attribute, count, at, &done);
}

// The buffer's rectangle (inclusive, buffer coordinates) moved up by
// `lines` within itself, the lines uncovered at its bottom filled: the
// rectangle clips the move, so nothing outside it changes.
void ScrollBuffer(SMALL_RECT region, std::uint16_t lines, ScreenCell fill)
{
    CHAR_INFO cell;
    cell.Char.UnicodeChar = static_cast<WCHAR>(GlyphCodePoint(fill.Character));
    cell.Attributes = fill.Attribute;
    if (region.Top + lines > region.Bottom) {
        for (SHORT row = region.Top; row <= region.Bottom; ++row) {
            Fill(COORD{region.Left, row}, static_cast<DWORD>(region.Right - region.Left + 1), fill);
        }
        return;
    }
    const SMALL_RECT source{region.Left, static_cast<SHORT>(region.Top + lines), region.Right, region.Bottom};
    ScrollConsoleScreenBufferW(Output, &source, &region, COORD{region.Left, region.Top}, &cell);
}

void ShowScroll(ScreenDevice& screen, std::uint16_t top, std::uint16_t left, std::uint16_t bottom,
                std::uint16_t right, std::uint16_t lines, ScreenCell fill)
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!Window(info)) return;
    const SHORT windowTop = info.srWindow.Top;
    const SHORT windowLeft = info.srWindow.Left;
    const bool wholeWindow = top == 0 && left == 0 && bottom == screen.Rows - 1 && right == screen.Columns - 1 &&
                             lines < screen.Rows && info.srWindow.Left == 0 &&
                             info.srWindow.Right == info.dwSize.X - 1;
    if (!wholeWindow) {
        const SMALL_RECT area{static_cast<SHORT>(windowLeft + left), static_cast<SHORT>(windowTop + top),
                              static_cast<SHORT>(windowLeft + right), static_cast<SHORT>(windowTop + bottom)};
        ScrollBuffer(area, lines, fill);
        return;
    }
    // Down the buffer as far as there is room, the rest by scrolling it.
    const int room = info.dwSize.Y - 1 - info.srWindow.Bottom;
    const auto moved = static_cast<SHORT>(room < lines ? room : lines);
    if (moved > 0) {
        const SMALL_RECT down{0, moved, 0, moved};
        if (!SetConsoleWindowInfo(Output, FALSE, &down)) {
            const SMALL_RECT area{0, windowTop, static_cast<SHORT>(info.dwSize.X - 1), info.srWindow.Bottom};
            ScrollBuffer(area, lines, fill);
            return;
        }
        // The lines the window now shows below its old bottom.
        Fill(COORD{0, static_cast<SHORT>(info.srWindow.Bottom + 1)}, static_cast<DWORD>(moved) * info.dwSize.X, fill);
    }
    if (moved < lines) {
        const SMALL_RECT buffer{0, 0, static_cast<SHORT>(info.dwSize.X - 1), static_cast<SHORT>(info.dwSize.Y - 1)};
        ScrollBuffer(buffer, static_cast<std::uint16_t>(lines - moved), fill);
    }
}

// A key when one is asked for; the keys before it that are not key
// presses go.
bool ReadKey(ScreenDevice&, ScreenKey& key, bool wait)
{
    if (Input == INVALID_HANDLE_VALUE) {
        Input = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
        if (Input == INVALID_HANDLE_VALUE) {
            if (!wait) return false;
            key = EnterKey;
            return true;
        }
    }
    for (;;) {
        INPUT_RECORD record;
        DWORD count = 0;
        if (!wait && (!PeekConsoleInputA(Input, &record, 1, &count) || count == 0)) return false;
        if (!ReadConsoleInputA(Input, &record, 1, &count) || count == 0) {
            key = EnterKey;
            return true;
        }
        if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
        const KEY_EVENT_RECORD& press = record.Event.KeyEvent;
        key.Character = static_cast<std::uint8_t>(press.uChar.AsciiChar);
        key.ScanCode = static_cast<std::uint8_t>(press.wVirtualScanCode);
        if (key.Character == 0 && (press.dwControlKeyState & ENHANCED_KEY) != 0) key.Character = 0xE0;
        return true;
    }
}

constexpr ScreenBackEnd ConsoleBackEnd = {
    .Open = Open,
    .Release = Release,
    .Close = Close,
    .LearnCursor = LearnCursor,
    .ShowCursor = ShowCursor,
    .ShowCells = ShowCells,
    .ShowScroll = ShowScroll,
    .ReadKey = ReadKey,
};

constexpr const ScreenBackEnd* ConsoleThenMemory[] = {&ConsoleBackEnd, &MemoryScreenBackEnd};

} // namespace

std::span<const ScreenBackEnd* const> HostScreenBackEnds() { return ConsoleThenMemory; }
