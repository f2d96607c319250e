// SPDX-License-Identifier: MIT
// Asking the terminal where its cursor is: the device status request
// ESC [ 6 n, answered by ESC [ row ; column R. The terminal is in raw mode
// only while the answer is awaited, so that it is neither echoed nor held
// back for a whole line. Whatever else arrives meanwhile is typed input and
// is kept for the keyboard. A terminal that does not answer within about a
// second is not asked again: the cursor is then tracked from what this
// program placed.
#include "platform/screen_terminal.h"

#include <cerrno>
#include <ctime>
#include <poll.h>
#include <unistd.h>

namespace {

constexpr long AnswerWaitMilliseconds = 1000;
constexpr std::uint8_t Escape = 0x1B;

bool IsDigit(std::uint8_t byte) { return byte >= '0' && byte <= '9'; }

long MillisecondsSince(const timespec& start)
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
}

// Reads the number at `i`; false when there is none or it runs off the end.
bool ReadNumber(const std::uint8_t* bytes, std::size_t count, std::size_t& i, unsigned& value, bool& partial)
{
    const std::size_t first = i;
    value = 0;
    while (i < count && IsDigit(bytes[i])) {
        if (value < 100000) value = value * 10 + (bytes[i] - '0');
        ++i;
    }
    partial = i == count;
    return i > first;
}

// Whether a report starts at `start`: 1 whole, 0 not, -1 cut off by the end.
int ReportAt(const std::uint8_t* bytes, std::size_t count, std::size_t start, CursorReport& report)
{
    std::size_t i = start + 1;
    if (i == count) return -1;
    if (bytes[i++] != '[') return 0;
    bool partial = false;
    unsigned row = 0;
    unsigned column = 0;
    const bool hasRow = ReadNumber(bytes, count, i, row, partial);
    if (partial) return -1;
    if (!hasRow || bytes[i++] != ';') return 0;
    const bool hasColumn = ReadNumber(bytes, count, i, column, partial);
    if (partial) return -1;
    if (!hasColumn || bytes[i++] != 'R') return 0;
    report = CursorReport{true, start, i, row, column};
    return 1;
}

void Send(int terminal, const char* bytes, std::size_t count)
{
    while (count > 0) {
        const ssize_t n = write(terminal, bytes, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes += n;
        count -= static_cast<std::size_t>(n);
    }
}

// Waits for the answer, keeping everything else. The wait is a poll with
// the time left rather than the raw mode's read timer: a signal restarts an
// interrupted read with its whole timer again, and the DOS personality's
// clock ticks far more often than once a second.
bool AwaitAnswer(ScreenDevice& screen, unsigned& row, unsigned& column)
{
    std::uint8_t got[128];
    std::size_t count = 0;
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        const long left = AnswerWaitMilliseconds - MillisecondsSince(start);
        if (left <= 0) break;
        pollfd wanted{screen.Terminal, POLLIN, 0};
        const int ready = poll(&wanted, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        const ssize_t n = read(screen.Terminal, got + count, sizeof got - count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        count += static_cast<std::size_t>(n);
        const CursorReport report = FindCursorReport(got, count);
        if (report.Found) {
            KeepPendingInput(screen, got, report.Start);
            KeepPendingInput(screen, got + report.End, count - report.End);
            row = report.Row;
            column = report.Column;
            return true;
        }
        // Keep what cannot belong to the answer, making room for the rest.
        KeepPendingInput(screen, got, report.Start);
        for (std::size_t i = report.Start; i < count; ++i) got[i - report.Start] = got[i];
        count -= report.Start;
        if (count == sizeof got) {
            KeepPendingInput(screen, got, count);
            count = 0;
        }
    }
    KeepPendingInput(screen, got, count);
    return false;
}

std::uint16_t OnScreen(unsigned position, std::uint16_t size)
{
    if (position == 0) return 0;
    return static_cast<std::uint16_t>(position > size ? size - 1 : position - 1);
}

} // namespace

CursorReport FindCursorReport(const std::uint8_t* bytes, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        if (bytes[i] != Escape) continue;
        CursorReport report{};
        const int found = ReportAt(bytes, count, i, report);
        if (found == 1) return report;
        if (found == -1) return CursorReport{false, i, count, 0, 0};
    }
    return CursorReport{false, count, count, 0, 0};
}

void AskTerminalCursor(ScreenDevice& screen)
{
    if (screen.TerminalSilent) return;
    // A program in the background must not change the terminal's mode
    // under the foreground job, nor read its input: it would be stopped
    // for trying. It tracks the cursor instead.
    if (tcgetpgrp(screen.Terminal) != getpgrp()) {
        screen.TerminalSilent = true;
        return;
    }
    TerminalMode saved{};
    if (!EnterRawMode(screen.Terminal, saved)) {
        screen.TerminalSilent = true;
        return;
    }
    Send(screen.Terminal, "\x1b[6n", 4);
    unsigned row = 0;
    unsigned column = 0;
    const bool answered = AwaitAnswer(screen, row, column);
    LeaveRawMode(screen.Terminal, saved);
    if (!answered) {
        screen.TerminalSilent = true;
        return;
    }
    screen.CursorRow = OnScreen(row, screen.Rows);
    screen.CursorColumn = OnScreen(column, screen.Columns);
}
