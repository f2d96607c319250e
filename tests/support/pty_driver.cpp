// SPDX-License-Identifier: MIT
#include "tests/support/pty_driver.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace testsupport {

namespace {

// Goes on after partial writes until every byte is out. OpenPty makes the master non-blocking, so
// EAGAIN only means the terminal takes nothing just now and the write is tried again; another
// error ends the call quietly with the rest unsent.
void WriteAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

} // namespace

bool OpenPty(PtyDriver& pty, int rows, int columns)
{
    // O_NOCTTY keeps the terminal from becoming the test's own controlling terminal, and O_CLOEXEC
    // keeps this descriptor out of the programs that get executed.
    pty.Master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (pty.Master < 0 || grantpt(pty.Master) != 0 || unlockpt(pty.Master) != 0) return false;
    pty.Device = ptsname(pty.Master);
    pty.Slave = open(pty.Device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (pty.Slave < 0) return false;
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ioctl(pty.Slave, TIOCSWINSZ, &size);
    // PumpPty reads until nothing is left; on a blocking master its last read would hang instead
    // of ending the loop.
    fcntl(pty.Master, F_SETFL, O_NONBLOCK);
    return true;
}

void StartOnPty(PtyDriver& pty, ChildLaunch launch)
{
    // Set whatever the caller chose: a terminal can only become the controlling terminal of a
    // session that has none yet.
    launch.Session = SessionOf::New;
    launch.Terminal = pty.Device;
    pty.Process = StartChild(launch);
}

void TypeAt(PtyDriver& pty, PtyClock::time_point at, const std::string& bytes) { pty.Pending.push_back({at, bytes}); }

void Type(PtyDriver& pty, const std::string& bytes) { WriteAll(pty.Master, bytes); }

bool PumpPty(PtyDriver& pty, int milliseconds)
{
    pollfd wanted{pty.Master, POLLIN, 0};
    poll(&wanted, 1, milliseconds);
    const auto now = PtyClock::now();
    bool came = false;
    char buffer[4096];
    for (ssize_t n; (n = read(pty.Master, buffer, sizeof buffer)) > 0;) {
        pty.Screen.append(buffer, static_cast<std::size_t>(n));
        came = true;
    }
    // The search runs over the collected screen, so a question split between two reads is still
    // found once its end arrives. A hit at offset 10 moves Scanned to 14, past its four bytes, and
    // it is not counted twice.
    for (std::size_t at; (at = pty.Screen.find("\x1b[6n", pty.Scanned)) != std::string::npos;) {
        pty.Scanned = at + 4;
        if (pty.Questions++ == 0) pty.FirstQuestion = now;
        if (pty.Answer.AfterMilliseconds >= 0) {
            // Counted from the `now` taken above: with a delay of 0 the answer is due at exactly
            // `now` and goes out in the loop below, in this same round.
            TypeAt(pty, now + std::chrono::milliseconds(pty.Answer.AfterMilliseconds),
                   "\x1b[" + std::to_string(pty.Answer.Row) + ";" + std::to_string(pty.Answer.Column) + "R");
        }
    }
    // What falls due together goes out in the order it was meant for.
    std::stable_sort(pty.Pending.begin(), pty.Pending.end(),
                     [](const PtyDriver::Due& a, const PtyDriver::Due& b) { return a.At < b.At; });
    while (!pty.Pending.empty() && pty.Pending.front().At <= now) {
        WriteAll(pty.Master, pty.Pending.front().Bytes);
        pty.Pending.erase(pty.Pending.begin());
    }
    return came;
}

PtyRun RunPtyToEnd(PtyDriver& pty, int seconds, const std::function<void(PtyDriver&)>& eachRound)
{
    PtyRun run;
    const auto deadline = PtyClock::now() + std::chrono::seconds(seconds);
    bool ended = false;
    for (;;) {
        // Once the program has ended, what it wrote is read to the end.
        const bool came = PumpPty(pty, ended ? 0 : 20);
        // The rounds after the end don't wait, and the first that brings nothing finishes the run.
        // The deadline and eachRound apply only while the program is alive.
        if (ended) {
            if (!came) break;
            continue;
        }
        if (eachRound) eachRound(pty);
        if (ChildEnded(pty.Process, run.ExitStatus)) {
            ended = true;
        } else if (PtyClock::now() > deadline) {
            run.Hung = true;
            run.ExitStatus = KillChild(pty.Process);
            break;
        }
    }
    return run;
}

void ClosePty(PtyDriver& pty)
{
    KillChild(pty.Process);
    for (int* fd : {&pty.Master, &pty.Slave}) {
        // The -1 put in place afterwards makes a second ClosePty skip the descriptor, whose number
        // may by then belong to another file.
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
}

} // namespace testsupport
