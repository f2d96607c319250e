// SPDX-License-Identifier: MIT
// Raw mode for the moments the terminal is read. The mode is read and set
// with the kernel's own requests: the C library's tcsetattr reads the mode
// back after every change, which would double the cost of each cursor
// question. This file alone sees the kernel's record, as its declarations
// clash with the C library's.
#include "platform/linux/screen/terminal/screen_terminal.h"

#include "platform/linux/posix_helpers.h"

#include <asm/termbits.h>
#include <cstring>
#include <sys/ioctl.h>

static_assert(sizeof(termios) <= sizeof(TerminalMode::Bytes));

bool EnterRawMode(int terminal, TerminalMode& saved)
{
    termios mode{};
    if (ioctl(terminal, TCGETS, &mode) != 0) return false;
    std::memcpy(saved.Bytes, &mode, sizeof mode);
    mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    mode.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR);
    mode.c_cc[VMIN] = 0;
    mode.c_cc[VTIME] = 0;
    return ioctl(terminal, TCSETS, &mode) == 0;
}

bool LeaveRawMode(int terminal, const TerminalMode& saved)
{
    termios mode{};
    std::memcpy(&mode, saved.Bytes, sizeof mode);
    // A terminal left without echo and line editing is a broken shell for
    // the user: a failure that may pass (no memory for a moment) gets one
    // more try.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (HostRetryOnInterrupt([&] { return ioctl(terminal, TCSETS, &mode); }) == 0) return true;
    }
    return false;
}

pid_t OwnProcessGroup()
{
    static const pid_t group = getpgrp();
    return group;
}

bool TerminalStopsBackgroundWrites(int terminal)
{
    termios mode{};
    return ioctl(terminal, TCGETS, &mode) == 0 && (mode.c_lflag & TOSTOP) != 0;
}

bool TerminalInputWaiting(int terminal)
{
    int count = 0;
    return ioctl(terminal, FIONREAD, &count) == 0 && count > 0;
}
