// SPDX-License-Identifier: MIT
#include "tests/reliability/reliability_support.h"
#include "tests/support/test_support.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace reliability {

namespace {

// The tests are built without exceptions: a failure of the machinery
// itself ends the test program with a message.
[[noreturn]] void Die(const std::string& what)
{
    std::fprintf(stderr, "reliability: %s\n", what.c_str());
    std::abort();
}

std::vector<std::string> EnvironmentWith(const std::string& temporaryDirectory)
{
    std::vector<std::string> entries;
    for (char** e = environ; *e != nullptr; ++e) {
        if (!temporaryDirectory.empty() && std::strncmp(*e, "TMPDIR=", 7) == 0) continue;
        entries.emplace_back(*e);
    }
    if (!temporaryDirectory.empty()) entries.push_back("TMPDIR=" + temporaryDirectory);
    return entries;
}

std::vector<char*> Pointers(std::vector<std::string>& strings)
{
    std::vector<char*> raw;
    for (auto& s : strings) raw.push_back(s.data());
    raw.push_back(nullptr);
    return raw;
}

pid_t Spawn(const std::string& program, const std::string& directory, const std::string& out,
            const std::string& err, const std::string& temporaryDirectory)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    std::vector<std::string> args{program};
    std::vector<std::string> env = EnvironmentWith(temporaryDirectory);
    pid_t pid = -1;
    const int error = posix_spawn(&pid, program.c_str(), &actions, &attributes, Pointers(args).data(),
                                  Pointers(env).data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) Die("cannot start " + program + ": " + std::strerror(error));
    return pid;
}

int StatusOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

// Waits for the child, at most `seconds`: true when it ended in time.
bool WaitAtMost(pid_t pid, int seconds, int& status)
{
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (pidfd >= 0) {
        pollfd wanted{pidfd, POLLIN, 0};
        int ready;
        do {
            ready = poll(&wanted, 1, seconds * 1000);
        } while (ready < 0 && errno == EINTR);
        close(pidfd);
        if (ready == 0) return false;
    }
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) Die("waitpid failed");
    }
    return true;
}

} // namespace

std::string CounterProgram() { return testsupport::BuiltProgram("countl"); }

pid_t StartRun(const std::string& program, const std::string& directory, const std::string& outputDirectory,
               const std::string& tag)
{
    return Spawn(program, directory, outputDirectory + "/" + tag + ".out", outputDirectory + "/" + tag + ".err", "");
}

int AwaitRun(pid_t pid, bool& hung)
{
    int status = 0;
    hung = !WaitAtMost(pid, HangSeconds, status);
    if (hung) {
        kill(pid, SIGKILL);
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    return StatusOf(status);
}

RunOutcome RunWatched(const std::string& program, const std::string& directory, const std::string& outputDirectory,
                      const std::string& tag, const std::string& temporaryDirectory)
{
    const std::string out = outputDirectory + "/" + tag + ".out";
    const std::string err = outputDirectory + "/" + tag + ".err";
    const pid_t pid = Spawn(program, directory, out, err, temporaryDirectory);
    RunOutcome outcome;
    outcome.ExitStatus = AwaitRun(pid, outcome.Hung);
    outcome.Stdout = testsupport::ReadFile(out);
    outcome.Stderr = testsupport::ReadFile(err);
    return outcome;
}

TerminalOutcome RunOnTerminal(const std::string& program, const std::string& directory,
                              const std::string& outputDirectory)
{
    TerminalOutcome outcome;
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) Die("no pseudo-terminal");
    const std::string slaveName = ptsname(master);
    const int slave = open(slaveName.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) Die("cannot open " + slaveName);
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    ioctl(slave, TIOCSWINSZ, &size);
    termios before{};
    tcgetattr(slave, &before);

    const std::string out = outputDirectory + "/terminal.out";
    const std::string err = outputDirectory + "/terminal.err";
    const pid_t pid = fork();
    if (pid < 0) Die("fork failed");
    if (pid == 0) {
        setsid();
        const int terminal = open(slaveName.c_str(), O_RDWR);
        if (terminal < 0 || ioctl(terminal, TIOCSCTTY, 0) != 0) _exit(125);
        const int in = open("/dev/null", O_RDONLY);
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (in < 0 || o < 0 || e < 0 || dup2(in, 0) < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) _exit(125);
        close(terminal);
        if (chdir(directory.c_str()) != 0) _exit(125);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }

    // Read what the program sends; answer each cursor question with the
    // start of row 5. Stop once the program has ended and nothing more comes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(HangSeconds);
    int status = 0;
    bool ended = false;
    for (;;) {
        pollfd wanted{master, POLLIN, 0};
        const int ready = poll(&wanted, 1, ended ? 0 : 20);
        if (ready > 0 && (wanted.revents & POLLIN) != 0) {
            char buffer[512];
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n > 0) {
                const std::size_t from = outcome.Screen.size() >= 3 ? outcome.Screen.size() - 3 : 0;
                outcome.Screen.append(buffer, static_cast<std::size_t>(n));
                std::size_t at = from;
                while ((at = outcome.Screen.find("\x1b[6n", at)) != std::string::npos) {
                    const char answer[] = "\x1b[5;1R";
                    if (write(master, answer, sizeof answer - 1) < 0) break;
                    at += 4;
                }
                continue;
            }
        }
        if (ended) break;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            ended = true;
            continue;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            outcome.Hung = true;
            kill(pid, SIGKILL);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            break;
        }
    }
    outcome.ExitStatus = StatusOf(status);
    termios after{};
    tcgetattr(slave, &after);
    outcome.SettingsKept = before.c_iflag == after.c_iflag && before.c_oflag == after.c_oflag &&
                           before.c_cflag == after.c_cflag && before.c_lflag == after.c_lflag &&
                           std::memcmp(before.c_cc, after.c_cc, sizeof before.c_cc) == 0;
    close(slave);
    close(master);
    return outcome;
}

int OpenDescriptorCount()
{
    int count = 0;
    DIR* d = opendir("/proc/self/fd");
    if (d == nullptr) return -1;
    while (dirent* entry = readdir(d)) {
        if (entry->d_name[0] != '.') ++count;
    }
    closedir(d);
    return count - 1; // the directory's own descriptor
}

bool IsStoredCount(const std::string& text)
{
    if (text.size() < 3 || text.size() > 12 || text.compare(text.size() - 2, 2, "\r\n") != 0) return false;
    const std::size_t digits = text.size() - 2;
    for (std::size_t i = 0; i < digits; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    return digits == 1 || text[0] != '0';
}

std::string DirectoryListing(const std::string& directory)
{
    std::vector<std::string> names;
    DIR* d = opendir(directory.c_str());
    if (d == nullptr) return "<none>";
    while (dirent* entry = readdir(d)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    std::string listing;
    for (const auto& n : names) listing += (listing.empty() ? "" : " ") + n;
    return listing;
}

} // namespace reliability
