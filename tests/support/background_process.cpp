// SPDX-License-Identifier: MIT
#include "tests/support/background_process.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& argv, const std::string& directory)
{
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        setsid();
        dup2(in[0], 0);
        dup2(out[1], 1);
        if (chdir(directory.c_str()) != 0) _exit(127);
        std::vector<char*> raw;
        std::vector<std::string> args = argv;
        for (auto& a : args) raw.push_back(a.data());
        raw.push_back(nullptr);
        execvp(raw[0], raw.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    input_ = in[1];
    output_ = out[0];
}

BackgroundProcess::~BackgroundProcess()
{
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        Stop();
    }
}

bool BackgroundProcess::WaitForOutput(const std::string& text, int seconds)
{
    const std::time_t deadline = std::time(nullptr) + seconds;
    while (seen_.find(text) == std::string::npos) {
        if (std::time(nullptr) > deadline) return false;
        pollfd p{output_, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buffer[256];
        const ssize_t n = read(output_, buffer, sizeof buffer);
        if (n <= 0) return false;
        seen_.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

int BackgroundProcess::Stop()
{
    if (pid_ <= 0) return -1;
    if (input_ >= 0) close(input_);
    input_ = -1;
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    if (output_ >= 0) close(output_);
    output_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace testsupport
