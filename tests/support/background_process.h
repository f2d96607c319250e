// SPDX-License-Identifier: MIT
// A program kept running beside a test: started with a pipe on its
// standard input and output, stopped by closing its input.
#pragma once

#include "tests/support/child_process.h"

#include <string>
#include <vector>

namespace testsupport {

class BackgroundProcess {
public:
    BackgroundProcess(const std::vector<std::string>& argv, const std::string& directory);
    // Any child; its standard input and output become the pipes.
    explicit BackgroundProcess(ChildLaunch launch);
    ~BackgroundProcess();
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;

    // Waits (at most `seconds`) for a line of output holding text.
    bool WaitForOutput(const std::string& text, int seconds = 10);
    // Closes its input and waits for it to end; the exit status.
    int Stop();

private:
    Child child_;
    std::string seen_;
};

} // namespace testsupport
