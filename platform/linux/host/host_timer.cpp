// SPDX-License-Identifier: MIT
// The clock and the timer behind the emulation's BIOS tick count: the
// real-time clock's time of day, and a SIGALRM interval timer whose
// handler calls the tick.
#include "platform/emulation/host_supplies.h"

#include <csignal>
#include <ctime>
#include <sys/time.h>

namespace {

// Set once, before the timer starts: the handler only reads it.
void (*Tick)() = nullptr;

void OnTimer(int) { Tick(); }

} // namespace

std::uint64_t HostMicrosecondsOfDay()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::uint64_t>(now.tv_sec % 86400) * 1000000u + static_cast<std::uint64_t>(now.tv_nsec / 1000);
}

void HostStartTimer(std::uint32_t microseconds, void (*tick)())
{
    Tick = tick;
    struct sigaction action{};
    action.sa_handler = OnTimer;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls go on: the rest of the platform need not
    // know that a clock ticks.
    action.sa_flags = SA_RESTART;
    sigaction(SIGALRM, &action, nullptr);
    // A process may start with the signal blocked, inherited from whoever
    // started it; its ticks would then never come, and every wait for the
    // next one would last for ever.
    sigset_t timer;
    sigemptyset(&timer);
    sigaddset(&timer, SIGALRM);
    sigprocmask(SIG_UNBLOCK, &timer, nullptr);
    const timeval interval{static_cast<time_t>(microseconds / 1000000u),
                           static_cast<suseconds_t>(microseconds % 1000000u)};
    itimerval every{interval, interval};
    setitimer(ITIMER_REAL, &every, nullptr);
}
