// SPDX-License-Identifier: MIT
// The user's terminal as the screen. It is opened as /dev/tty rather than
// reached through handle 1, so that redirecting standard output leaves the
// screen alone. Every change goes out as one write, and no byte the
// program writes reaches the terminal as anything but a glyph.
#include "platform/screen_terminal.h"

#include "platform/screen_terminal_output.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

TerminalOutput Out;

std::uint16_t Fit(unsigned short count, std::uint16_t fallback, std::uint16_t limit)
{
    if (count == 0) return fallback;
    return count > limit ? limit : count;
}

// Puts cells of one row, changing colours only where the attribute changes.
void PutCells(ScreenDevice& screen, std::uint16_t row, std::uint16_t column, std::size_t count, int& attribute)
{
    PutCursorPosition(Out, row, column);
    for (std::size_t i = 0; i < count; ++i) {
        const ScreenCell cell = CellAt(screen, row, static_cast<std::uint16_t>(column + i));
        if (cell.Attribute != attribute) {
            attribute = cell.Attribute;
            PutAttribute(Out, cell.Attribute);
        }
        PutGlyph(Out, cell.Character);
    }
}

// Output that must leave the cursor where it was is bracketed by saving
// and restoring it (which also restores the colours in use before).
void StartKeepingCursor(ScreenDevice& screen)
{
    StartOutput(Out, screen.Terminal);
    PutText(Out, "\x1b" "7");
}
void FinishKeepingCursor()
{
    PutText(Out, "\x1b[0m\x1b" "8");
    FinishOutput(Out);
}

void ShowTerminalCursor(ScreenDevice& screen)
{
    StartOutput(Out, screen.Terminal);
    PutCursorPosition(Out, screen.CursorRow, screen.CursorColumn);
    FinishOutput(Out);
}

// Each row's piece goes to its own position: the terminal's own wrapping
// at the right edge could scroll it at the bottom corner.
void ShowTerminalCells(ScreenDevice& screen, std::uint16_t row, std::uint16_t column, std::size_t count)
{
    StartKeepingCursor(screen);
    int attribute = -1;
    while (count > 0 && row < screen.Rows) {
        const std::size_t room = static_cast<std::size_t>(screen.Columns - column);
        const std::size_t piece = count < room ? count : room;
        PutCells(screen, row, column, piece, attribute);
        count -= piece;
        ++row;
        column = 0;
    }
    FinishKeepingCursor();
}

// A window as wide as the screen scrolls on the terminal itself, inside a
// scroll region; the fill's background is set first, so the uncovered lines
// take it. A narrower window is drawn again from the cells.
void ShowTerminalScroll(ScreenDevice& screen, std::uint16_t top, std::uint16_t left, std::uint16_t bottom,
                        std::uint16_t right, std::uint16_t lines, ScreenCell fill)
{
    StartKeepingCursor(screen);
    if (left == 0 && right + 1 == screen.Columns) {
        PutText(Out, "\x1b[");
        PutNumber(Out, top + 1u);
        PutText(Out, ";");
        PutNumber(Out, bottom + 1u);
        PutText(Out, "r");
        PutBackground(Out, fill.Attribute);
        PutText(Out, "\x1b[");
        PutNumber(Out, lines);
        PutText(Out, "S\x1b[r");
        // The fill character is not always a blank.
        if (fill.Character != ' ') {
            int attribute = -1;
            for (std::uint16_t row = static_cast<std::uint16_t>(bottom - lines + 1); row <= bottom; ++row) {
                PutCells(screen, row, left, static_cast<std::size_t>(right - left + 1), attribute);
            }
        }
    } else {
        int attribute = -1;
        for (std::uint16_t row = top; row <= bottom; ++row) {
            PutCells(screen, row, left, static_cast<std::size_t>(right - left + 1), attribute);
        }
    }
    FinishKeepingCursor();
}

} // namespace

const ScreenBackEnd TerminalBackEnd = {
    .LearnCursor = AskTerminalCursor,
    .ShowCursor = ShowTerminalCursor,
    .ShowCells = ShowTerminalCells,
    .ShowScroll = ShowTerminalScroll,
    .ReadKey = ReadTerminalKey,
};

bool OpenTerminalScreen(ScreenDevice& screen)
{
    const int terminal = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0) return false;
    winsize size{};
    if (ioctl(terminal, TIOCGWINSZ, &size) != 0) size = winsize{};
    screen.Kind = ScreenKind::Terminal;
    screen.Terminal = terminal;
    screen.TerminalSilent = false;
    screen.PendingCount = 0;
    screen.Rows = Fit(size.ws_row, ScreenRowsDefault, ScreenRowsMax);
    screen.Columns = Fit(size.ws_col, ScreenColumnsDefault, ScreenColumnsMax);
    // Until the terminal tells otherwise, the cursor is where fresh output
    // goes on a full terminal: the start of the bottom row.
    screen.CursorRow = static_cast<std::uint16_t>(screen.Rows - 1);
    screen.CursorColumn = 0;
    BlankCells(screen);
    return true;
}

void KeepPendingInput(ScreenDevice& screen, const std::uint8_t* bytes, std::size_t count)
{
    for (std::size_t i = 0; i < count && screen.PendingCount < PendingInputBytes; ++i) {
        screen.Pending[screen.PendingCount++] = bytes[i];
    }
}
