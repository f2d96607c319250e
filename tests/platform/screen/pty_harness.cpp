// SPDX-License-Identifier: MIT
#include "tests/platform/screen/pty_harness.h"

#include "tests/support/test_support.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

// The nanosecond part may be negative and still add up: from 1.9 s to 2.1 s is 1 - 0.8, or 0.2.
double SecondsSince(const timespec& start)
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec - start.tv_sec) + static_cast<double>(now.tv_nsec - start.tv_nsec) / 1e9;
}

// A write may take only part of the text, so it repeats from where the last one stopped. An
// interrupted call is retried; any other error ends the loop without word to the caller.
void WriteAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

void Event(int fd, const std::string& line) { WriteAll(fd, line + "\n"); }

// Blocks until the harness sends a byte. If the pipe closes instead, c stays 0, which matches no
// command, and PlayShell exits.
char AwaitCommand(int fd)
{
    char c = 0;
    while (read(fd, &c, 1) < 0 && errno == EINTR) {
    }
    return c;
}

// The shell's side, in the child that owns the pseudo-terminal: runs the
// copies as one job and reports to the harness through `events`.
[[noreturn]] void PlayShell(const PtyScenario& s, int commands, int events)
{
    // The relative file names below depend on this directory. Failures leave through _exit because
    // this is a forked copy of the test process, whose exit handlers and buffered output must not
    // run twice.
    if (chdir(s.Directory.c_str()) != 0) _exit(120);
    if (s.Term == nullptr) {
        unsetenv("TERM");
    } else {
        setenv("TERM", s.Term, 1);
    }
    // The shell calls tcsetpgrp while the job holds the foreground, which would stop it with
    // SIGTTOU if the signal were not ignored.
    signal(SIGTTOU, SIG_IGN);
    signal(SIGTTIN, SIG_IGN);
    signal(SIGTSTP, SIG_IGN);
    if (s.Tostop) {
        // With TOSTOP set, a background process that writes to the terminal gets SIGTTOU instead
        // of having its output let through.
        termios mode{};
        tcgetattr(0, &mode);
        mode.c_lflag |= TOSTOP;
        tcsetattr(0, TCSANOW, &mode);
    }
    WriteAll(1, s.Before);
    // Taken before "ready" is sent, as the harness types and starts nothing until then. This is
    // the mode that later readings can be held against.
    if (system("stty -g > mode-before") != 0) _exit(121);
    Event(events, "ready");
    if (AwaitCommand(commands) != 'G') _exit(122);

    std::vector<pid_t> pids;
    std::vector<timespec> starts;
    pid_t group = 0;
    for (int copy = 0; copy < s.Copies; ++copy) {
        timespec start{};
        clock_gettime(CLOCK_MONOTONIC, &start);
        const pid_t pid = fork();
        if (pid == 0) {
            // The first copy passes 0 and so leads a new group under its own pid; later copies
            // join it. The parent makes the same call after fork, so the group is set whichever
            // process runs first.
            setpgid(0, group);
            // Ignored signals stay ignored across execv, so without this the programs could not be
            // stopped as they would be under a real shell.
            for (int sig : {SIGTTOU, SIGTTIN, SIGTSTP}) signal(sig, SIG_DFL);
            const std::string out = "out-" + std::to_string(copy);
            const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            // Only standard output goes to the file; standard input and standard error remain the
            // terminal.
            dup2(fd, 1);
            close(fd);
            // The program must not inherit the harness's pipes, or it could hold them open after
            // the shell has gone.
            close(commands);
            close(events);
            std::vector<char*> argv;
            for (const auto& a : s.Program) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            // execv does not search PATH, so Program needs at least one entry, and the first must
            // be a path that holds from s.Directory.
            execv(argv[0], argv.data());
            _exit(127);
        }
        if (group == 0) group = pid;
        setpgid(pid, group);
        pids.push_back(pid);
        starts.push_back(start);
    }
    if (!s.Background) tcsetpgrp(0, group);
    Event(events, "group " + std::to_string(group));

    std::vector<std::string> results(pids.size());
    std::size_t live = pids.size();
    while (live > 0) {
        int status = 0;
        // The negative number waits for any member of the job, and WUNTRACED also reports copies
        // that stop rather than end.
        const pid_t pid = waitpid(-group, &status, WUNTRACED);
        if (pid < 0) {
            if (errno == EINTR) continue;
            break;
        }
        std::size_t copy = 0;
        while (copy < pids.size() && pids[copy] != pid) ++copy;
        if (WIFSTOPPED(status)) {
            // As a job-control shell does, it takes the terminal back and notes the mode the
            // stopped program left. After the harness's C the terminal is handed over before
            // SIGCONT, so the programs wake in the foreground. The copy still counts as live.
            tcsetpgrp(0, getpgrp());
            if (system("stty -g >> mode-stopped") != 0) _exit(123);
            Event(events, "stopped");
            if (AwaitCommand(commands) != 'C') _exit(124);
            if (!s.Background) tcsetpgrp(0, group);
            kill(-group, SIGCONT);
            continue;
        }
        // A death by signal is coded as shells code it: SIGTERM, 15, gives 143.
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (copy < results.size()) {
            // Stored by copy, so the lines keep the starting order even when a later copy ends
            // first. The time runs from just before fork and includes any time spent stopped.
            results[copy] = std::to_string(code) + " " + std::to_string(SecondsSince(starts[copy]));
        }
        --live;
    }
    tcsetpgrp(0, getpgrp());
    // Whatever happens to the terminal during this pause still shows in mode-after and left-over.
    usleep(static_cast<useconds_t>(s.ShellPauseMilliseconds) * 1000);
    if (system("stty -g > mode-after") != 0) _exit(125);
    std::string statuses;
    for (const auto& r : results) statuses += r + "\n";
    WriteFile("statuses", statuses);

    // What a next program reading the terminal would get: everything in
    // the input queue, complete line or not.
    termios saved{};
    tcgetattr(0, &saved);
    termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    // With both values 0 a read on an empty queue returns 0 at once, which ends the loop below
    // instead of blocking it.
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    tcsetattr(0, TCSANOW, &raw);
    std::string left;
    char buffer[512];
    for (ssize_t n; (n = read(0, buffer, sizeof buffer)) > 0;) left.append(buffer, static_cast<std::size_t>(n));
    tcsetattr(0, TCSANOW, &saved);
    WriteFile("left-over", left);
    // Sent only after all result files are written, so the harness may rely on them once it has
    // seen this line.
    Event(events, "done");
    _exit(0);
}

// Bytes to be typed into the terminal at a given time; cursor answers and keys share one list so
// that they can be put in order.
struct Pending {
    Clock::time_point At;
    std::string Bytes;
};

} // namespace

// Starts the shell on a new pseudo-terminal, then plays terminal and user from a single loop: each
// pass drains the screen and the events, then sends whatever has fallen due. It blocks until the
// shell is done or the deadline passes, and reads the results from the files the shell left. If
// the pipes cannot be made, the default outcome is returned.
PtyOutcome RunPtyScenario(const PtyScenario& s)
{
    PtyOutcome outcome;
    int commands[2];
    int events[2];
    if (pipe(commands) != 0 || pipe(events) != 0) return outcome;
    winsize size{};
    size.ws_row = static_cast<unsigned short>(s.Rows);
    size.ws_col = static_cast<unsigned short>(s.Columns);
    int master = -1;
    // forkpty makes the child a session leader with the terminal as its controlling one, which the
    // tcsetpgrp calls in PlayShell need.
    const pid_t shell = forkpty(&master, nullptr, nullptr, &size);
    if (shell == 0) {
        // If the child kept the writing end of commands, its wait for a command could never see
        // the pipe close.
        close(commands[1]);
        close(events[0]);
        PlayShell(s, commands[0], events[1]);
    }
    close(commands[0]);
    close(events[1]);
    // The inner read loops run until nothing is left, so on blocking descriptors they would hang
    // there and miss the timed actions.
    fcntl(master, F_SETFL, O_NONBLOCK);
    fcntl(events[0], F_SETFL, O_NONBLOCK);

    const auto start = Clock::now();
    const auto deadline = start + std::chrono::seconds(s.DeadlineSeconds);
    std::string eventText;
    pid_t group = 0;
    bool started = false;
    bool done = false;
    // Signal 0 means that none is wanted, so it counts as already sent.
    bool signalled = s.Signal == 0;
    bool keysScheduled = false;
    bool continuePending = false;
    Clock::time_point continueAt{};
    Clock::time_point goAt{};
    // The zero point for timed keys and the signal: the moment of the go command at first, then
    // that of the first cursor question if one comes in time.
    Clock::time_point base{};
    bool haveBase = false;
    std::vector<Pending> pending;
    std::size_t scanned = 0;
    auto doneAt = Clock::time_point::max();

    while (Clock::now() < deadline) {
        pollfd wanted[2] = {{master, POLLIN, 0}, {events[0], POLLIN, 0}};
        // The 5 ms limit keeps timed actions punctual while the terminal is quiet.
        poll(wanted, 2, 5);
        const auto now = Clock::now();
        char buffer[4096];
        for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) {
            outcome.Screen.append(buffer, static_cast<std::size_t>(n));
        }
        for (ssize_t n; (n = read(events[0], buffer, sizeof buffer)) > 0;) {
            eventText.append(buffer, static_cast<std::size_t>(n));
        }
        // Only whole lines are taken; the beginning of a line split between two reads waits in
        // eventText for the rest.
        for (std::size_t end; (end = eventText.find('\n')) != std::string::npos;) {
            const std::string line = eventText.substr(0, end);
            eventText.erase(0, end + 1);
            if (line == "ready") {
                // Type-ahead goes in before the programs start.
                for (const auto& k : s.Keys) {
                    // A negative time marks a key as type-ahead; the others are scheduled further
                    // down.
                    if (k.AfterMilliseconds < 0) WriteAll(master, k.Bytes);
                }
                goAt = now + std::chrono::milliseconds(50);
            } else if (line.rfind("group ", 0) == 0) {
                group = std::stoi(line.substr(6));
                started = true;
            } else if (line == "stopped") {
                ++outcome.Stops;
                continuePending = true;
                continueAt = now + std::chrono::milliseconds(s.ContinueAfterMilliseconds);
            } else if (line == "done") {
                done = true;
                doneAt = now;
            }
        }
        if (goAt != Clock::time_point{} && now >= goAt) {
            WriteAll(commands[1], "G");
            goAt = Clock::time_point{};
            base = now; // until a question comes
        }
        for (std::size_t at; (at = outcome.Screen.find("\x1b[6n", scanned)) != std::string::npos;) {
            // The question is four bytes long. The search covers all output since the last match,
            // so one split between two reads is still found, and none is counted twice.
            scanned = at + 4;
            ++outcome.Questions;
            if (!haveBase) {
                haveBase = true;
                base = now;
            }
            if (s.AnswerAfterMilliseconds >= 0) {
                // Row 5 and column 3 give ESC[5;3R. A negative delay plays a terminal that never
                // answers.
                pending.push_back({now + std::chrono::milliseconds(s.AnswerAfterMilliseconds),
                                   "\x1b[" + std::to_string(s.AnswerRow) + ";" + std::to_string(s.AnswerColumn) + "R"});
            }
        }
        // A program that asks nothing within a second of the go command keeps that command as its
        // base; a question after that no longer moves it.
        if (started && !haveBase && now - base > std::chrono::seconds(1)) haveBase = true;
        if (started && haveBase && !keysScheduled) {
            keysScheduled = true;
            for (const auto& k : s.Keys) {
                if (k.AfterMilliseconds >= 0) {
                    pending.push_back({base + std::chrono::milliseconds(k.AfterMilliseconds), k.Bytes});
                }
            }
        }
        // What falls due together goes out in the order it was meant for.
        std::stable_sort(pending.begin(), pending.end(),
                         [](const Pending& a, const Pending& b) { return a.At < b.At; });
        for (auto it = pending.begin(); it != pending.end();) {
            if (now >= it->At) {
                WriteAll(master, it->Bytes);
                it = pending.erase(it);
            } else {
                ++it;
            }
        }
        // Waiting for started also ensures that group is set: kill with -0 would signal the
        // harness's own process group.
        if (!signalled && started && haveBase && now >= base + std::chrono::milliseconds(s.SignalAfterMilliseconds)) {
            signalled = true;
            kill(-group, s.Signal);
        }
        if (continuePending && now >= continueAt) {
            continuePending = false;
            WriteAll(commands[1], "C");
        }
        // Reads on for 50 ms after "done" so that the last output still reaches Screen.
        if (done && now - doneAt > std::chrono::milliseconds(50)) break;
    }
    // The job has its own process group, so killing the shell alone would leave the programs
    // running. With the shell killed, the waitpid below cannot hang.
    if (!done) {
        if (group > 0) kill(-group, SIGKILL);
        kill(shell, SIGKILL);
    }
    int status = 0;
    waitpid(shell, &status, 0);
    close(master);
    close(commands[1]);
    close(events[0]);
    outcome.Finished = done;
    outcome.ModeBefore = ReadFile(s.Directory + "/mode-before");
    outcome.ModeAfter = ReadFile(s.Directory + "/mode-after");
    std::istringstream stopped(ReadFile(s.Directory + "/mode-stopped"));
    // getline strips the line end; it is put back so that each entry has the same form as
    // ModeBefore, which keeps the one stty wrote.
    for (std::string line; std::getline(stopped, line);) outcome.ModesWhileStopped.push_back(line + "\n");
    outcome.LeftOver = ReadFile(s.Directory + "/left-over");
    std::istringstream statuses(ReadFile(s.Directory + "/statuses"));
    // Each line is an exit code and its seconds, so Statuses and Seconds stay equal in length and
    // share their index.
    for (int code = 0; statuses >> code;) {
        double seconds = 0;
        statuses >> seconds;
        outcome.Statuses.push_back(code);
        outcome.Seconds.push_back(seconds);
    }
    // mode-stopped is only ever appended to, so one left behind would add its lines to the next
    // scenario in this directory. The out- files stay for the test to read.
    for (const char* name : {"mode-before", "mode-after", "mode-stopped", "left-over", "statuses"}) {
        unlink((s.Directory + "/" + name).c_str());
    }
    return outcome;
}

// An empty reading gives -1, which keeps "no value" apart from a setting of 0.
int LegacyTiocsti()
{
    const std::string value = ReadFile("/proc/sys/dev/tty/legacy_tiocsti");
    if (value.empty()) return -1;
    return std::atoi(value.c_str());
}

} // namespace testsupport
