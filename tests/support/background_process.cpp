// SPDX-License-Identifier: MIT
#include "tests/support/background_process.h"

#include <ctime>
#include <poll.h>
#include <unistd.h>

namespace testsupport {

// Keeps a child running beside a test and collects its output. Both constructors start it with
// StartChild; WaitForOutput reads the output pipe into seen_, Stop lets the child end by itself,
// and the destructor kills a child not yet reaped and closes the pipe ends left.
BackgroundProcess::BackgroundProcess(const std::vector<std::string>& argv, const std::string& directory)
{
    ChildLaunch launch = ProgramIn(argv, directory);
    launch.Stdin = StreamTo::Pipe;
    launch.Stderr = StreamTo::Inherit;
    child_ = StartChild(launch);
}

BackgroundProcess::BackgroundProcess(ChildLaunch launch)
{
    launch.Stdin = StreamTo::Pipe;
    launch.Stdout = StreamTo::Pipe;
    child_ = StartChild(launch);
}

BackgroundProcess::~BackgroundProcess()
{
    KillChild(child_);
    for (int fd : {child_.Input, child_.Output, child_.Errors}) {
        if (fd >= 0) close(fd);
    }
}

bool BackgroundProcess::WaitForOutput(const std::string& text, int seconds)
{
    const std::time_t deadline = std::time(nullptr) + seconds;
    // Searching all output so far finds text split over two reads, and text that came earlier
    // matches at once.
    while (seen_.find(text) == std::string::npos) {
        if (std::time(nullptr) > deadline) return false;
        pollfd p{child_.Output, POLLIN, 0};
        // Short waits bring the deadline test round again even when the child stays silent.
        if (poll(&p, 1, 100) <= 0) continue;
        char buffer[256];
        const ssize_t n = read(child_.Output, buffer, sizeof buffer);
        if (n <= 0) return false;
        seen_.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

int BackgroundProcess::Stop()
{
    if (child_.Pid <= 0) return -1;
    // Closing its input is what tells it to end.
    return AwaitChild(child_).ExitStatus;
}

} // namespace testsupport
