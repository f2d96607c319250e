// SPDX-License-Identifier: MIT
// The user's terminal as the screen. It is opened as /dev/tty rather than
// reached through handle 1, so that redirecting standard output leaves the
// screen alone. Every change goes out as one write, and no byte the
// program writes reaches the terminal as anything but a glyph.
#include "platform/linux/screen/terminal/screen_terminal.h"

#include "platform/linux/posix_helpers.h"
#include "platform/linux/screen/terminal/screen_terminal_output.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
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

// A run in the background on a terminal with tostop set writes nothing,
// rather than being stopped for writing; the check is made for each change,
// since a run can be sent to the background at any time.
bool MayWrite(ScreenDevice& screen)
{
    if (screen.Muted) return false;
    if (tcgetpgrp(screen.Terminal) != OwnProcessGroup() && TerminalStopsBackgroundWrites(screen.Terminal)) {
        screen.Muted = true;
        return false;
    }
    return true;
}

// Sends what was gathered with the stop signals for terminal output held
// off: a run sent to the background between the check and the write is
// then not stopped by it.
void Finish()
{
    sigset_t previous;
    BlockTerminalSignals(previous);
    FinishOutput(Out);
    RestoreSignalMask(previous);
}

void PutCellText(ScreenDevice& screen, std::uint16_t row, std::uint16_t column, std::size_t count, int& attribute)
{
    for (std::size_t i = 0; i < count; ++i) {
        const ScreenCell cell = CellAt(screen, row, static_cast<std::uint16_t>(column + i));
        if (screen.Escapes && cell.Attribute != attribute) {
            attribute = cell.Attribute;
            PutAttribute(Out, cell.Attribute);
        }
        PutGlyph(Out, cell.Character);
    }
}

// Puts cells of one row, changing colours only where the attribute changes.
void PutCells(ScreenDevice& screen, std::uint16_t row, std::uint16_t column, std::size_t count, int& attribute)
{
    PutCursorPosition(Out, row, column);
    PutCellText(screen, row, column, count, attribute);
}

// Moves the terminal's cursor from where it really is to (row, column)
// without naming a position: line ends go down (the terminal scrolls at
// its bottom by itself), relative moves go up and sideways. Without escape
// sequences, only line ends and glyphs are there: a move to the right
// writes again what the cells hold, one up cannot be made.
void MoveRelatively(ScreenDevice& screen, int row, int column)
{
    if (row > screen.RealRow) {
        PutText(Out, "\r");
        for (int i = screen.RealRow; i < row; ++i) PutText(Out, "\n");
        screen.RealColumn = 0;
    } else if (row < screen.RealRow && screen.Escapes) {
        PutText(Out, "\x1b[");
        PutNumber(Out, static_cast<unsigned>(screen.RealRow - row));
        PutText(Out, "A");
    }
    screen.RealRow = row;
    if (column < screen.RealColumn) {
        PutText(Out, "\r");
        screen.RealColumn = 0;
    }
    if (column > screen.RealColumn) {
        if (screen.Escapes) {
            PutText(Out, "\x1b[");
            PutNumber(Out, static_cast<unsigned>(column - screen.RealColumn));
            PutText(Out, "C");
        } else if (row >= 0 && row < screen.Rows) {
            int attribute = ScreenAttributeNormal;
            PutCellText(screen, static_cast<std::uint16_t>(row), static_cast<std::uint16_t>(screen.RealColumn),
                        static_cast<std::size_t>(column - screen.RealColumn), attribute);
        }
        screen.RealColumn = column;
    }
}

void ShowTerminalCursor(ScreenDevice& screen)
{
    if (!MayWrite(screen)) return;
    StartOutput(Out, screen.Terminal);
    if (screen.CursorKnown) {
        PutCursorPosition(Out, screen.CursorRow, screen.CursorColumn);
    } else {
        MoveRelatively(screen, screen.CursorRow, screen.CursorColumn);
    }
    Finish();
}

// Each row's piece goes to its own position: the terminal's own wrapping
// at the right edge could scroll it at the bottom corner. With the cursor
// known, the output is bracketed by saving and restoring the cursor (which
// also restores the colours in use before); drawn relatively, the cursor
// is left after the text and its place noted.
void ShowTerminalCells(ScreenDevice& screen, std::uint16_t row, std::uint16_t column, std::size_t count)
{
    if (!MayWrite(screen)) return;
    StartOutput(Out, screen.Terminal);
    if (screen.CursorKnown) PutText(Out, "\x1b" "7");
    int attribute = screen.CursorKnown ? -1 : ScreenAttributeNormal;
    while (count > 0 && row < screen.Rows) {
        const std::size_t room = static_cast<std::size_t>(screen.Columns - column);
        const std::size_t piece = count < room ? count : room;
        if (screen.CursorKnown) {
            PutCells(screen, row, column, piece, attribute);
        } else {
            MoveRelatively(screen, row, column);
            PutCellText(screen, row, column, piece, attribute);
            screen.RealColumn += static_cast<int>(piece);
        }
        count -= piece;
        ++row;
        column = 0;
    }
    if (screen.CursorKnown) {
        PutText(Out, "\x1b[0m\x1b" "8");
    } else if (attribute != ScreenAttributeNormal) {
        PutText(Out, "\x1b[0m");
    }
    Finish();
}

// A window as wide as the screen scrolls on the terminal itself, inside a
// scroll region; the fill's background is set first, so the uncovered lines
// take it. A narrower window is drawn again from the cells. Drawn
// relatively, the scroll is the line end that follows it (the terminal
// scrolls its whole lines by itself when its cursor is at the bottom), so
// only the place of the terminal's cursor moves up with the text, when it
// lies in the rows scrolled; nothing else can be found on the terminal.
void ShowTerminalScroll(ScreenDevice& screen, std::uint16_t top, std::uint16_t left, std::uint16_t bottom,
                        std::uint16_t right, std::uint16_t lines, ScreenCell fill)
{
    if (!screen.CursorKnown) {
        if (screen.RealRow >= top && screen.RealRow <= bottom) screen.RealRow -= lines;
        return;
    }
    if (!MayWrite(screen)) return;
    StartOutput(Out, screen.Terminal);
    PutText(Out, "\x1b" "7");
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
    PutText(Out, "\x1b[0m\x1b" "8");
    Finish();
}

// The cursor is learnt once, when the terminal is opened, and tracked from
// then on.
void LearnNothingMore(ScreenDevice&) {}

// TERM is the one variable read, as every terminal program does: "dumb",
// or none at all, means a terminal that shows text and acts on line ends
// only.
bool TermTakesEscapes()
{
    const char* term = HostEnvironmentValue("TERM");
    return term != nullptr && term[0] != '\0' && std::strcmp(term, "dumb") != 0;
}

bool OpenTerminalScreen(ScreenDevice& screen, ScreenLimits limits)
{
    // The handle does not block: no read of it waits, whatever another
    // process makes of the terminal's mode.
    // openat: musl's open sets close-on-exec with a second call.
    const int terminal = openat(AT_FDCWD, "/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (terminal < 0) return false;
    winsize size{};
    if (ioctl(terminal, TIOCGWINSZ, &size) != 0) size = winsize{};
    screen.Terminal = terminal;
    ReleaseBytes(screen.Pending);
    const std::uint16_t rows = Fit(size.ws_row, ScreenRowsDefault, ScreenRowsMax);
    const std::uint16_t columns = Fit(size.ws_col, ScreenColumnsDefault, ScreenColumnsMax);
    screen.Rows = rows < limits.RowsMax ? rows : limits.RowsMax;
    screen.Columns = columns < limits.ColumnsMax ? columns : limits.ColumnsMax;
    // A terminal narrower than the services' narrowest screen gets that
    // screen, and wraps its lines by itself.
    if (screen.Columns < limits.ColumnsMin) screen.Columns = limits.ColumnsMin;
    screen.Addressable = rows <= WindowRowsMax && screen.Columns <= WindowColumnsMax && columns >= limits.ColumnsMin;
    screen.Escapes = TermTakesEscapes();
    screen.Muted = tcgetpgrp(terminal) != OwnProcessGroup() && TerminalStopsBackgroundWrites(terminal);
    // Until the terminal tells otherwise, the cursor the services see is
    // at the start of the bottom row, where fresh output goes on a full
    // terminal, and the terminal's own cursor is taken to be there; on a
    // terminal taller than any window, at the bottom of the tallest
    // window, so that the window's scroll there is the terminal's line end.
    const std::uint16_t bottom = screen.Rows < WindowRowsMax ? screen.Rows : WindowRowsMax;
    screen.CursorRow = static_cast<std::uint16_t>(bottom - 1);
    screen.CursorColumn = 0;
    screen.RealRow = screen.CursorRow;
    screen.RealColumn = 0;
    BlankCells(screen);
    AskTerminalCursor(screen);
    return true;
}

void ReleaseTerminalScreen(ScreenDevice& screen)
{
    sigset_t previous;
    BlockTerminalSignals(previous);
    AwaitOwedAnswers(previous);
    GiveTerminalBack(screen);
    ForgetTerminalHold();
    RestoreSignalMask(previous);
}

void CloseTerminalScreen(ScreenDevice& screen)
{
    ReleaseTerminalScreen(screen);
    close(screen.Terminal);
}

} // namespace

const ScreenBackEnd TerminalBackEnd = {
    .Open = OpenTerminalScreen,
    .Release = ReleaseTerminalScreen,
    .Close = CloseTerminalScreen,
    .LearnCursor = LearnNothingMore,
    .ShowCursor = ShowTerminalCursor,
    .ShowCells = ShowTerminalCells,
    .ShowScroll = ShowTerminalScroll,
    .ReadKey = ReadTerminalKey,
};
