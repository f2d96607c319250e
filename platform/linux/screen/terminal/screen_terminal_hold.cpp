// SPDX-License-Identifier: MIT
// Holding the terminal in raw mode, and giving it back as it was found:
// from the program's own path, at its end, or from a signal that ends or
// stops it while the terminal is held.
//
// While the mode is changed, the signals that would end or stop the
// process run a handler that first gives the terminal back (an answer
// still owed is waited for, a bounded time after its question, when the
// signal ends the process, and taken if it has come when it stops it; the
// mode is restored, bytes typed meanwhile go back to the input) and then
// lets the signal act as it would have: the process ends by that signal,
// or stops. A stopped run that is continued in the foreground takes the
// terminal again.
//
// Everything the handler reaches uses system calls only, and the
// program's own path blocks the signals whenever it changes the state
// kept here, so the two never meet half way.
#include "platform/linux/screen/terminal/screen_terminal.h"

#include "platform/linux/posix_helpers.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <array> // std::size; <iterator> would bring in the locale headers
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Signals whose default action ends or stops the process and which a user
// or the system sends as a matter of course.
constexpr int EndingSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ};
constexpr std::size_t HandledCount = std::size(EndingSignals) + 1; // and SIGTSTP

// As much as one read takes from the terminal.
constexpr std::size_t ReadChunkBytes = 512;

// How long after its question an answer is still waited for when the run
// ends: a slow link's answer that misses the wait for drawing is then
// still taken rather than left for the shell.
constexpr long LateAnswerMilliseconds = 1000;

// The two handles start at -1 and so lie among the initialised variables;
// the rest of what a hold keeps starts at zero, and takes no page in a run
// that never holds a terminal.
struct TerminalHandles {
    int Terminal = -1;
    int LockHandle = -1; // the terminal's own device, for the lock between runs
};

struct TerminalHold {
    volatile sig_atomic_t Held = 0;
    volatile sig_atomic_t AnswersOwed = 0;
    volatile sig_atomic_t Resumed = 0;
    timespec LateAnswerDeadline{};
    TerminalMode Saved{};
    ByteQueue Back{}; // typed input read meanwhile, for giving back
    int Handled[HandledCount]{};
    struct sigaction Previous[HandledCount]{};
    std::size_t HandledInstalled = 0;
};

TerminalHandles Handles;
TerminalHold Hold;

void OnHeldSignal(int number);

bool IsForeground(int terminal) { return tcgetpgrp(terminal) == OwnProcessGroup(); }

void InstallHandlers()
{
    if (Hold.HandledInstalled != 0) return;
    struct sigaction ours{};
    ours.sa_handler = OnHeldSignal;
    sigemptyset(&ours.sa_mask);
    for (int number : EndingSignals) sigaddset(&ours.sa_mask, number);
    sigaddset(&ours.sa_mask, SIGTSTP);
    ours.sa_flags = SA_RESTART;
    // Set directly, the previous action coming back from the same call: the
    // signals are blocked here, so none arrives before the previous action
    // is put back where it must stay.
    auto install = [&](int number) {
        struct sigaction previous{};
        sigaction(number, &ours, &previous);
        // A signal the process was told to ignore stays ignored, and one
        // with a handler of its own keeps it.
        if (previous.sa_handler != SIG_DFL || (previous.sa_flags & SA_SIGINFO) != 0) {
            sigaction(number, &previous, nullptr);
            return;
        }
        Hold.Handled[Hold.HandledInstalled] = number;
        Hold.Previous[Hold.HandledInstalled] = previous;
        ++Hold.HandledInstalled;
    };
    for (int number : EndingSignals) install(number);
    install(SIGTSTP);
}

void RemoveHandlers()
{
    for (std::size_t i = 0; i < Hold.HandledInstalled; ++i) sigaction(Hold.Handled[i], &Hold.Previous[i], nullptr);
    Hold.HandledInstalled = 0;
}

void Unlock()
{
    if (Handles.LockHandle >= 0) flock(Handles.LockHandle, LOCK_UN);
}

void DropFront(std::uint8_t* bytes, std::size_t& count, std::size_t dropped)
{
    for (std::size_t i = dropped; i < count; ++i) bytes[i - dropped] = bytes[i];
    count -= dropped;
}

// Reads what the terminal has sent and takes the answers owed out of it;
// the rest is typed input, kept for giving back. An answer cut short is
// given a moment to arrive whole, and is dropped if it does not.
void TakeOwedAnswers()
{
    std::uint8_t got[ReadChunkBytes];
    std::size_t count = 0;
    for (int waits = 0; Hold.AnswersOwed > 0;) {
        const ssize_t n = HostRetryOnInterrupt([&] { return read(Handles.Terminal, got + count, sizeof got - count); });
        if (n > 0) count += static_cast<std::size_t>(n);
        CursorReport report = FindCursorReport(got, count);
        while (report.Found && Hold.AnswersOwed > 0) {
            KeepForGivingBack(got, report.Start);
            DropFront(got, count, report.End);
            Hold.AnswersOwed = Hold.AnswersOwed - 1;
            report = FindCursorReport(got, count);
        }
        if (Hold.AnswersOwed == 0) break;
        // What cannot be part of an answer is typed input.
        KeepForGivingBack(got, report.Start);
        DropFront(got, count, report.Start);
        if (count == sizeof got) {
            KeepForGivingBack(got, count);
            count = 0;
        }
        if (n > 0) continue;
        if (count == 0 || ++waits > 5) {
            count = 0;
            break;
        }
        const timespec moment{0, 10 * 1000 * 1000};
        nanosleep(&moment, nullptr);
    }
    KeepForGivingBack(got, count);
}

// Waits for answers still owed until the bound after the last question,
// taking each that comes; `waitMask` is the signal mask while waiting
// (null: the mask as it is).
void AwaitLateAnswers(const sigset_t* waitMask)
{
    while (Hold.Held != 0 && Hold.AnswersOwed > 0) {
        const long left = HostMillisecondsUntil(Hold.LateAnswerDeadline);
        if (left <= 0) return;
        pollfd wanted{Handles.Terminal, POLLIN, 0};
        const timespec wait{left / 1000, (left % 1000) * 1000000L};
        const int ready = ppoll(&wanted, 1, &wait, waitMask);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return;
        TakeOwedAnswers();
        // A terminal hung up answers nothing more, and would wake every
        // poll at once until the bound.
        if ((wanted.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return;
    }
}

// Bytes go back into the terminal's input where the kernel allows it;
// where it does not, the rest stays with this program's keyboard.
void PutBytesBack(ScreenDevice* screen)
{
    std::size_t i = 0;
    for (; i < Hold.Back.Count; ++i) {
        char byte = static_cast<char>(Hold.Back.Bytes[i]);
        if (ioctl(Handles.Terminal, TIOCSTI, &byte) != 0) break;
    }
    if (screen != nullptr) KeepBytes(screen->Pending, Hold.Back.Bytes + i, Hold.Back.Count - i);
    Hold.Back.Count = 0;
}

// The user must learn that the terminal was left without echo and line
// editing, or the shell seems broken; the run's own outcome stays what it
// was. Called from a signal handler too: one write, nothing else.
void SayModesNotRestored()
{
    static constexpr char message[] = "countl: the terminal's modes could not be restored; 'stty sane' restores them\n";
    static_cast<void>(HostRetryOnInterrupt([] { return write(STDERR_FILENO, message, sizeof message - 1); }));
}

void GiveBack(ScreenDevice* screen)
{
    if (Hold.Held == 0) return;
    TakeOwedAnswers();
    if (!LeaveRawMode(Handles.Terminal, Hold.Saved)) SayModesNotRestored();
    Hold.Held = 0;
    PutBytesBack(screen);
    Unlock();
}

void TakeAgain()
{
    if (!IsForeground(Handles.Terminal)) return;
    if (Handles.LockHandle >= 0 && flock(Handles.LockHandle, LOCK_EX | LOCK_NB) != 0) return;
    if (!EnterRawMode(Handles.Terminal, Hold.Saved)) {
        Unlock();
        return;
    }
    Hold.Held = 1;
}

void OnHeldSignal(int number)
{
    const int savedErrno = errno;
    std::size_t slot = 0;
    while (slot < Hold.HandledInstalled && Hold.Handled[slot] != number) ++slot;
    const bool wasHeld = Hold.Held != 0;
    // A signal that ends the run waits for an answer still owed as a
    // normal end does, a bounded time after the question, so that it is
    // not left for the next program to read. A stop does not wait: the
    // run asks again when it is continued.
    if (number != SIGTSTP) AwaitLateAnswers(nullptr);
    GiveBack(nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, number);
    struct sigaction standard{};
    standard.sa_handler = SIG_DFL;
    struct sigaction ours{};
    sigaction(number, slot < Hold.HandledInstalled ? &Hold.Previous[slot] : &standard, &ours);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(number);
    // Only a stop comes back here, once the process is continued.
    sigprocmask(SIG_BLOCK, &only, nullptr);
    sigaction(number, &ours, nullptr);
    Hold.Resumed = 1;
    if (wasHeld && Hold.AnswersOwed > 0) TakeAgain();
    errno = savedErrno;
}

// The terminal's own device (the same for every process on it, unlike
// /dev/tty), found among the standard handles or under /dev/pts.
int OpenLockHandle(int terminal)
{
    unsigned int device = 0;
    if (ioctl(terminal, TIOCGDEV, &device) != 0) return -1;
    const dev_t wanted = static_cast<dev_t>(device);
    for (int handle = 0; handle <= 2; ++handle) {
        struct stat status{};
        if (fstat(handle, &status) == 0 && S_ISCHR(status.st_mode) && status.st_rdev == wanted) {
            char path[32];
            std::snprintf(path, sizeof path, "/proc/self/fd/%d", handle);
            const int lock = openat(AT_FDCWD, path, O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
            if (lock >= 0) return lock;
        }
    }
    // Pseudo-terminals have majors 136 to 143, 256 minors each.
    const unsigned major = major(wanted); // a macro in some C libraries
    if (major >= 136 && major <= 143) {
        char path[32];
        std::snprintf(path, sizeof path, "/dev/pts/%u", (major - 136) * 256 + minor(wanted));
        return openat(AT_FDCWD, path, O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    }
    return -1;
}

} // namespace

void BlockTerminalSignals(sigset_t& previous)
{
    sigset_t all;
    sigemptyset(&all);
    for (int number : EndingSignals) sigaddset(&all, number);
    for (int number : {SIGTSTP, SIGTTOU, SIGTTIN}) sigaddset(&all, number);
    sigprocmask(SIG_BLOCK, &all, &previous);
}

void RestoreSignalMask(const sigset_t& previous) { sigprocmask(SIG_SETMASK, &previous, nullptr); }

bool LockTerminal(int terminal, const timespec& deadline, const sigset_t& waitMask)
{
    if (Handles.LockHandle < 0) Handles.LockHandle = OpenLockHandle(terminal);
    // Without the device's own node there is nothing to share a lock on.
    if (Handles.LockHandle < 0) return true;
    for (;;) {
        if (HostRetryOnInterrupt([&] { return flock(Handles.LockHandle, LOCK_EX | LOCK_NB); }) == 0) return true;
        if (errno != EWOULDBLOCK) return true;
        const long left = HostMillisecondsUntil(deadline);
        if (left <= 0) return false;
        const timespec pause{0, (left < 10 ? left : 10) * 1000000L};
        ppoll(nullptr, 0, &pause, &waitMask);
    }
}

bool TakeTerminal(int terminal)
{
    if (Hold.Held != 0) return true;
    if (!IsForeground(terminal)) return false;
    Handles.Terminal = terminal;
    if (!EnterRawMode(terminal, Hold.Saved)) return false;
    InstallHandlers();
    Hold.Held = 1;
    return true;
}

bool TerminalHeld() { return Hold.Held != 0; }

void OweAnswer()
{
    Hold.AnswersOwed = Hold.AnswersOwed + 1;
    Hold.LateAnswerDeadline = HostDeadlineIn(LateAnswerMilliseconds);
}

void AwaitOwedAnswers(const sigset_t& waitMask) { AwaitLateAnswers(&waitMask); }

void AnswerTaken()
{
    if (Hold.AnswersOwed > 0) Hold.AnswersOwed = Hold.AnswersOwed - 1;
}

bool AnswersOwed() { return Hold.AnswersOwed > 0; }

bool TakeResumed()
{
    const bool resumed = Hold.Resumed != 0;
    Hold.Resumed = 0;
    return resumed;
}

void KeepForGivingBack(const std::uint8_t* bytes, std::size_t count)
{
    KeepBytes(Hold.Back, bytes, count);
}

void GiveTerminalBack(ScreenDevice& screen)
{
    // A held terminal is unlocked by the giving back itself.
    const bool held = Hold.Held != 0;
    GiveBack(&screen);
    if (!held) Unlock();
    RemoveHandlers();
}

void ForgetTerminalHold()
{
    if (Handles.LockHandle >= 0) close(Handles.LockHandle);
    Handles.LockHandle = -1;
    Hold.AnswersOwed = 0;
    Hold.Resumed = 0;
    ReleaseBytes(Hold.Back);
}
