// SPDX-License-Identifier: MIT
#include "tests/support/child_process.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

// Starts child processes with chosen streams, session, limits and environment, and collects their
// output and end. StartChild prepares arguments, environment and pipes, then forks; BecomeChild
// sets up the child and calls execve, while the parent keeps the other pipe ends in a Child. That
// Child then goes to AwaitChild, ChildEnded or KillChild, which reap the process and set Pid to
// -1, so that a later call does not touch a pid the system may have given to another process.
extern char** environ;

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

// The program's path as exec wants it, looked up in PATH like a shell does.
std::string ProgramPath(const std::string& name)
{
    if (name.find('/') != std::string::npos) return name;
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    // The test is <= so that an empty last entry counts too: for "/bin:" the second round starts
    // at 5, the size, finds an empty entry and tries the current directory.
    for (std::size_t from = 0; from <= dirs.size();) {
        std::size_t end = dirs.find(':', from);
        if (end == std::string::npos) end = dirs.size();
        const std::string candidate = (end == from ? "." : dirs.substr(from, end - from)) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        from = end + 1;
    }
    return name;
}

std::vector<std::string> Arguments(const ChildLaunch& launch)
{
    std::vector<std::string> args;
    // The shell runs the prefix and then becomes the program, so the pid stays the same. The last
    // "sh" fills $0; what is appended after it becomes "$@".
    if (!launch.ShellPrefix.empty()) args = {"/bin/sh", "-c", launch.ShellPrefix + "\nexec \"$@\"", "sh"};
    if (launch.AsNobody) {
        args.insert(args.end(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    }
    args.insert(args.end(), launch.Argv.begin(), launch.Argv.end());
    // Only the first word is looked up here. Behind a shell prefix or setpriv, the program's own
    // name is left for those to find.
    if (!args.empty()) args[0] = ProgramPath(args[0]);
    return args;
}

std::vector<std::string> EnvironmentOf(const ChildLaunch& launch)
{
    std::vector<std::string> entries;
    for (char** e = environ; *e != nullptr; ++e) entries.emplace_back(*e);
    for (const auto& change : launch.Environment) {
        const std::string name = change.substr(0, change.find('='));
        // The comparison takes in the "=", so a change to TMP removes "TMP=/a" but leaves
        // "TMPDIR=/b" alone.
        std::erase_if(entries, [&](const std::string& e) { return e.compare(0, name.size() + 1, name + "=") == 0; });
        // A change without "=" only removes the variable: "TMPDIR" unsets it, "TMPDIR=" sets it to
        // nothing.
        if (change.find('=') != std::string::npos) entries.push_back(change);
    }
    return entries;
}

// The result points into the strings themselves, so the vector must outlive it and stay unchanged.
// The null at the end is what execve needs to find the end of the list.
std::vector<char*> Pointers(std::vector<std::string>& strings)
{
    std::vector<char*> raw;
    for (auto& s : strings) raw.push_back(s.data());
    raw.push_back(nullptr);
    return raw;
}

// Puts `fd` on standard handle `target` in the child; false when it fails.
bool Place(int fd, int target)
{
    if (fd < 0) return false;
    // dup2 onto the same number does nothing and would leave close-on-exec set, so the flag is
    // cleared by hand. Inherit takes this path, since OpenFor returns the target itself.
    if (fd == target) return fcntl(fd, F_SETFD, 0) == 0;
    return dup2(fd, target) == target;
}

// The descriptor for one standard handle. Opened close-on-exec: the
// program gets its three standard handles and nothing besides.
int OpenFor(StreamTo to, const std::string& path, int target, int pipeEnd, int terminal)
{
    const int reading = O_RDONLY | O_CLOEXEC;
    const int writing = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
    switch (to) {
    case StreamTo::Null: return open("/dev/null", target == 0 ? reading : O_WRONLY | O_CLOEXEC);
    case StreamTo::Pipe: return pipeEnd;
    case StreamTo::File: return target == 0 ? open(path.c_str(), reading) : open(path.c_str(), writing, 0666);
    case StreamTo::Terminal: return terminal;
    case StreamTo::Inherit: return target;
    }
    return -1;
}

// The child's side, between fork and exec: only calls that are safe in a
// child of a process with threads (no allocation), until InChild.
[[noreturn]] void BecomeChild(const ChildLaunch& launch, char** argv, char** envp, const int (&ends)[3])
{
    // A blocked signal mask and ignored signals both survive exec, so without these steps the
    // program would start with whatever the test had set. For SIGKILL and SIGSTOP signal() just
    // fails, which does no harm.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
    int terminal = -1;
    if (launch.Session == SessionOf::New) {
        // A new session has no controlling terminal, which TIOCSCTTY needs in order to make this
        // one the controlling terminal. Set-up failures here end with 125, a failed chdir or exec
        // with 127.
        setsid();
        if (!launch.Terminal.empty()) {
            terminal = open(launch.Terminal.c_str(), O_RDWR | O_CLOEXEC);
            if (terminal < 0 || ioctl(terminal, TIOCSCTTY, 0) != 0) _exit(125);
        }
    } else {
        // Group 0 makes the child leader of a new group numbered by its own pid; another value
        // joins that existing group.
        setpgid(0, launch.Group);
        if (!launch.Terminal.empty()) terminal = open(launch.Terminal.c_str(), O_RDWR | O_CLOEXEC);
    }
    const int in = OpenFor(launch.Stdin, launch.StdinPath, 0, ends[0], terminal);
    const int out = OpenFor(launch.Stdout, launch.StdoutPath, 1, ends[1], terminal);
    const int err = OpenFor(launch.Stderr, launch.StderrPath, 2, ends[2], terminal);
    if (!Place(in, 0) || !Place(out, 1) || !Place(err, 2)) _exit(125);
    if (!launch.Directory.empty() && chdir(launch.Directory.c_str()) != 0) _exit(127);
    for (const auto& [resource, value] : launch.Limits) {
        rlimit limit{};
        getrlimit(resource, &limit);
        // Only the soft limit changes. A value above the hard limit makes setrlimit fail, and the
        // child ends with 125.
        limit.rlim_cur = value;
        if (setrlimit(resource, &limit) != 0) _exit(125);
    }
    // Runs after signals, streams and limits are set, so it can change them for the program: a
    // signal ignored here stays ignored after exec.
    if (launch.InChild) launch.InChild();
    if (argv[0] == nullptr) _exit(0);
    execve(argv[0], argv, envp);
    _exit(127);
}

// The -1 makes a second call harmless, and poll skips negative descriptors, so a closed end drops
// out of the loop in AwaitChild.
void CloseEnd(int& fd)
{
    if (fd >= 0) close(fd);
    fd = -1;
}

// Waits for the child's end until `deadline`: true when it ended.
bool AwaitEnd(pid_t pid, Clock::time_point deadline, bool bounded, int& status)
{
    if (bounded) {
        // A pidfd becomes readable when the process ends, which gives a wait with a time limit
        // that waitpid lacks. The process is not reaped until waitpid below.
        const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
        if (pidfd >= 0) {
            pollfd wanted{pidfd, POLLIN, 0};
            int ready;
            do {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
                // Held at 0 or more, because poll takes a negative time as no limit.
                ready = poll(&wanted, 1, static_cast<int>(std::max<long long>(0, left.count())));
            } while (ready < 0 && errno == EINTR);
            close(pidfd);
            if (ready == 0) return false;
        }
    }
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return true;
    }
    return true;
}

} // namespace

// Exit code 3 gives 3; an end by SIGKILL, signal 9, gives 137. A status that is neither gives -1.
int StatusFromWait(int status)
{
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

ChildLaunch ProgramIn(const std::vector<std::string>& argv, const std::string& directory)
{
    ChildLaunch launch;
    launch.Argv = argv;
    launch.Directory = directory;
    return launch;
}

// The caller owns the result: the child has to be reaped and its pipe ends closed, which
// AwaitChild does both of. KillChild only reaps.
Child StartChild(const ChildLaunch& launch)
{
    // Everything the child needs is made here: after fork it may not allocate.
    std::vector<std::string> args = Arguments(launch);
    std::vector<std::string> env = EnvironmentOf(launch);
    std::vector<char*> argv = Pointers(args);
    std::vector<char*> envp = Pointers(env);
    int pipes[3][2] = {{-1, -1}, {-1, -1}, {-1, -1}};
    const StreamTo kinds[3] = {launch.Stdin, launch.Stdout, launch.Stderr};
    for (int i = 0; i < 3; ++i) {
        // Close-on-exec keeps these ends out of other programs started meanwhile; a write end held
        // there would delay the end of file.
        if (kinds[i] == StreamTo::Pipe && pipe2(pipes[i], O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    }
    // The child reads from its input pipe and writes to the other two, hence index 0 and then 1
    // and 1.
    const int childEnds[3] = {pipes[0][0], pipes[1][1], pipes[2][1]};
    Child child;
    child.Pid = fork();
    if (child.Pid < 0) throw std::runtime_error("fork failed");
    if (child.Pid == 0) BecomeChild(launch, argv.data(), envp.data(), childEnds);
    // Set from both sides, so that the group exists whichever runs first.
    if (launch.Session == SessionOf::Group) setpgid(child.Pid, launch.Group == 0 ? child.Pid : launch.Group);
    child.OwnGroup = launch.Session == SessionOf::New || launch.Group == 0;
    // The parent must drop its copies, or its reads would not see end of file after the child has
    // ended.
    for (int end : childEnds) {
        if (end >= 0) close(end);
    }
    child.Input = pipes[0][1];
    child.Output = pipes[1][0];
    child.Errors = pipes[2][0];
    return child;
}

RunResult AwaitChild(Child& child, int timeoutSeconds, const std::string& stdinBytes)
{
    RunResult result;
    const bool bounded = timeoutSeconds > 0;
    const auto deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
    // A child that ends without reading its input must not end the test
    // with SIGPIPE: the signal stays blocked in this thread while writing.
    sigset_t pipeSignal, saved;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &saved);
    std::size_t written = 0;
    if (child.Input >= 0) {
        // With nothing to send, closing at once gives the child end of file on its input.
        if (stdinBytes.empty()) {
            CloseEnd(child.Input);
        } else {
            // A blocking write to a full pipe would stop the reading below, while the child might
            // itself be waiting for its output to be read.
            fcntl(child.Input, F_SETFL, O_NONBLOCK);
        }
    }
    // Read both pipes (and feed the input) without letting any fill up.
    while (child.Input >= 0 || child.Output >= 0 || child.Errors >= 0) {
        pollfd fds[3] = {{child.Input, POLLOUT, 0}, {child.Output, POLLIN, 0}, {child.Errors, POLLIN, 0}};
        int wait = -1;
        if (bounded) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) break;
            wait = static_cast<int>(left);
        }
        const int ready = poll(fds, 3, wait);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        if (fds[0].revents != 0) {
            const ssize_t n = write(child.Input, stdinBytes.data() + written, stdinBytes.size() - written);
            if (n > 0) written += static_cast<std::size_t>(n);
            // Closes once all bytes are sent, so the child sees the end, or when the write fails
            // for good, as with EPIPE after the child closed its input. A full pipe or an
            // interruption only means another try.
            if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == stdinBytes.size()) CloseEnd(child.Input);
        }
        for (int i = 1; i < 3; ++i) {
            // A hang-up also sets revents; bytes still in the pipe are read first, and the read
            // that returns 0 then closes the end.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                (i == 1 ? result.Stdout : result.Stderr).append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                CloseEnd(i == 1 ? child.Output : child.Errors);
            }
        }
    }
    // Pipes still open here mean the time ran out while reading them.
    const bool timedOut = bounded && (child.Input >= 0 || child.Output >= 0 || child.Errors >= 0);
    int status = 0;
    if (child.Pid <= 0) {
        result.ExitStatus = -1;
    } else if (timedOut || !AwaitEnd(child.Pid, deadline, bounded, status)) {
        result.Hung = true;
        result.ExitStatus = KillChild(child);
    } else {
        result.ExitStatus = StatusFromWait(status);
        child.Pid = -1;
    }
    CloseEnd(child.Input);
    CloseEnd(child.Output);
    CloseEnd(child.Errors);
    timespec none{};
    // A SIGPIPE raised while blocked is still pending and would strike once the old mask is back.
    // The zero timeout takes what is there without waiting.
    while (sigtimedwait(&pipeSignal, nullptr, &none) == SIGPIPE) {
    }
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    return result;
}

RunResult RunChild(const ChildLaunch& launch)
{
    Child child = StartChild(launch);
    return AwaitChild(child, launch.TimeoutSeconds, launch.StdinBytes);
}

bool ChildEnded(Child& child, int& exitStatus)
{
    if (child.Pid <= 0) return true;
    int status = 0;
    // WNOHANG returns 0 while the child still runs. exitStatus is written only by the call that
    // reaps the child, not when it was reaped before.
    if (waitpid(child.Pid, &status, WNOHANG) != child.Pid) return false;
    exitStatus = StatusFromWait(status);
    child.Pid = -1;
    return true;
}

int KillChild(Child& child)
{
    if (child.Pid <= 0) return -1;
    // A negative pid addresses the whole group. The second kill reaches the child itself even if
    // it is not in that group. A child that had already ended keeps its own status.
    kill(child.OwnGroup ? -child.Pid : child.Pid, SIGKILL);
    kill(child.Pid, SIGKILL);
    int status = 0;
    while (waitpid(child.Pid, &status, 0) < 0 && errno == EINTR) {
    }
    child.Pid = -1;
    return StatusFromWait(status);
}

GroupEvent AwaitGroupEvent(pid_t group)
{
    GroupEvent event;
    int status = 0;
    do {
        // WUNTRACED also reports members that were stopped, which are not reaped. An ended member
        // is reaped here, so a Child holding its pid cannot be awaited afterwards. With no
        // children left in the group, Pid comes back negative.
        event.Pid = waitpid(-group, &status, WUNTRACED);
    } while (event.Pid < 0 && errno == EINTR);
    if (event.Pid < 0) return event;
    event.Stopped = WIFSTOPPED(status);
    if (!event.Stopped) event.ExitStatus = StatusFromWait(status);
    return event;
}

} // namespace testsupport
