// SPDX-License-Identifier: MIT
// Asking the terminal where its cursor is: the device status request
// ESC [ 6 n, answered by ESC [ row ; column R. It is asked once, when the
// screen is opened, and the cursor is tracked from what this program
// places after that. The terminal is held in raw mode from the question
// until the answer, so that the answer is neither echoed nor left for the
// next program; bytes typed meanwhile are given back. When no answer has
// come within the wait, the run goes on drawing relatively, still holding
// the terminal, and the answer is taken when it gives the terminal back.
#include "platform/linux/screen/terminal/screen_terminal.h"

#include "platform/linux/posix_helpers.h"

#include <cerrno>
#include <ctime>
#include <poll.h>
#include <unistd.h>

namespace {

// Long enough for a slow remote link's round trip; a later answer is still
// taken before the terminal is given back.
constexpr long AnswerWaitMilliseconds = 500;
constexpr char CursorQuestion[] = "\x1b[6n";

// Waits for the answer until `deadline`, signals unblocked only while
// waiting. The terminal's handle does not block, so a read never waits
// whatever another process does with the terminal's mode meanwhile. A run
// stopped and continued in the foreground asks again, since the screen
// has changed meanwhile.
bool AwaitAnswer(ScreenDevice& screen, timespec deadline, const sigset_t& waitMask, unsigned& row,
                 unsigned& column)
{
    std::uint8_t got[128];
    std::size_t count = 0;
    for (;;) {
        if (TakeResumed()) {
            if (!TerminalHeld()) return false;
            KeepForGivingBack(got, count);
            count = 0;
            HostWriteAll(screen.Terminal, CursorQuestion, sizeof CursorQuestion - 1);
            OweAnswer();
            deadline = HostDeadlineIn(AnswerWaitMilliseconds);
        }
        const long left = HostMillisecondsUntil(deadline);
        if (left <= 0) break;
        pollfd wanted{screen.Terminal, POLLIN, 0};
        const timespec wait{left / 1000, (left % 1000) * 1000000L};
        const int ready = ppoll(&wanted, 1, &wait, &waitMask);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        const ssize_t n = read(screen.Terminal, got + count, sizeof got - count);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) break;
        count += static_cast<std::size_t>(n);
        CursorReport report = FindCursorReport(got, count);
        while (report.Found) {
            // After a stop the question went out again, and only the last
            // answer tells where the cursor is now.
            KeepForGivingBack(got, report.Start);
            AnswerTaken();
            row = report.Row;
            column = report.Column;
            for (std::size_t i = report.End; i < count; ++i) got[i - report.End] = got[i];
            count -= report.End;
            if (!AnswersOwed()) {
                KeepForGivingBack(got, count);
                return true;
            }
            report = FindCursorReport(got, count);
        }
        // Keep what cannot belong to the answer, making room for the rest.
        KeepForGivingBack(got, report.Start);
        for (std::size_t i = report.Start; i < count; ++i) got[i - report.Start] = got[i];
        count -= report.Start;
        if (count == sizeof got) {
            KeepForGivingBack(got, count);
            count = 0;
        }
    }
    // A piece of the answer stays with the answer still owed.
    const CursorReport rest = FindCursorReport(got, count);
    KeepForGivingBack(got, rest.Start);
    return false;
}

} // namespace

void AskTerminalCursor(ScreenDevice& screen)
{
    screen.CursorKnown = false;
    // A terminal without escape sequences has no question to answer; a
    // program in the background must not change the terminal's mode under
    // the foreground job, nor read its input.
    // A terminal that is drawn on relatively (taller or wider than any
    // window, or narrower than the services' screen) has no use for where
    // its cursor is.
    if (!screen.Escapes || screen.Muted || !screen.Addressable) return;
    if (tcgetpgrp(screen.Terminal) != OwnProcessGroup()) return;
    sigset_t previous;
    BlockTerminalSignals(previous);
    // One wait covers both another run's question and this one's.
    const timespec deadline = HostDeadlineIn(AnswerWaitMilliseconds);
    unsigned row = 0;
    unsigned column = 0;
    bool answered = false;
    if (!LockTerminal(screen.Terminal, deadline, previous)) {
        // Another run holds the terminal: this one draws relatively.
    } else if (!TakeTerminal(screen.Terminal)) {
        GiveTerminalBack(screen);
    } else {
        if (TerminalInputWaiting(screen.Terminal)) {
            // Typed-ahead input is left where it is, for the next program.
            GiveTerminalBack(screen);
        } else {
            HostWriteAll(screen.Terminal, CursorQuestion, sizeof CursorQuestion - 1);
            OweAnswer();
            answered = AwaitAnswer(screen, deadline, previous, row, column);
            if (answered) GiveTerminalBack(screen);
        }
    }
    RestoreSignalMask(previous);
    if (!answered || row == 0 || column == 0 || row > screen.Rows || column > screen.Columns) return;
    screen.CursorKnown = true;
    screen.CursorRow = static_cast<std::uint16_t>(row - 1);
    screen.CursorColumn = static_cast<std::uint16_t>(column - 1);
}
