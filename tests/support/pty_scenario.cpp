// SPDX-License-Identifier: MIT
#include "tests/support/pty_scenario.h"

#include "tests/support/child_process.h"
#include "tests/support/pty_driver.h"
#include "tests/support/test_support.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace testsupport {

namespace {

double SecondsSince(const timespec& start)
{
    // The nanosecond part may be negative and still comes out right: from 10.9 s to 12.1 s gives 2
    // - 0.8 = 1.2.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec - start.tv_sec) + static_cast<double>(now.tv_nsec - start.tv_nsec) / 1e9;
}

void Event(int fd, const std::string& line)
{
    // The newline ends the event: RunPtyScenario acts on a line only once it has seen one.
    const std::string text = line + "\n";
    while (write(fd, text.data(), text.size()) < 0 && errno == EINTR) {
    }
}

// Blocks until the harness sends a byte. When the harness's end of the pipe is closed it returns
// 0, which matches no command, so PlayShell exits instead of waiting for ever.
char AwaitCommand(int fd)
{
    char c = 0;
    while (read(fd, &c, 1) < 0 && errno == EINTR) {
    }
    return c;
}

// `stty -g` on the shell's terminal, from the shell's own process group.
bool NoteMode(const std::string& file, bool append)
{
    ChildLaunch stty = ProgramIn({"stty", "-g"}, "");
    stty.Session = SessionOf::Group;
    stty.Group = getpgrp();
    // stty reports on the terminal that is its standard input, so it must have the shell's own;
    // its output keeps the default pipe, from which RunChild captures it.
    stty.Stdin = StreamTo::Inherit;
    stty.Stderr = StreamTo::Inherit;
    const RunResult r = RunChild(stty);
    // Appending gives "mode-stopped" one line for each stop; the other two files hold a single
    // mode.
    std::ofstream out(file, append ? std::ios::app : std::ios::trunc);
    out << r.Stdout;
    return r.ExitStatus == 0 && static_cast<bool>(out);
}

// In a child between fork and exec: SIGTTOU held off, since the child is
// still in the background when it asks.
void GiveTerminalToOwnGroup()
{
    sigset_t ttou;
    sigset_t previous;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    // A background process that calls tcsetpgrp gets SIGTTOU, which by default stops it; with the
    // signal blocked the call goes through. The old mask is put back so that the program doesn't
    // start with the signal blocked.
    sigprocmask(SIG_BLOCK, &ttou, &previous);
    tcsetpgrp(0, getpgrp());
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

// The shell's side, in the child that owns the pseudo-terminal: runs the
// copies as one job and reports to the harness through `events`.
[[noreturn]] void PlayShell(const PtyScenario& s, int commands, int events)
{
    if (s.Term == nullptr) {
        unsetenv("TERM");
    } else {
        setenv("TERM", s.Term, 1);
    }
    // The shell takes the terminal back while the job's group is still in the foreground. Were
    // SIGTTOU not ignored, that tcsetpgrp would stop the shell itself.
    signal(SIGTTOU, SIG_IGN);
    signal(SIGTTIN, SIG_IGN);
    signal(SIGTSTP, SIG_IGN);
    if (s.Tostop) {
        termios mode{};
        tcgetattr(0, &mode);
        // With TOSTOP set, a background job that writes to the terminal is sent SIGTTOU.
        mode.c_lflag |= TOSTOP;
        tcsetattr(0, TCSANOW, &mode);
    }
    // Each early exit of the shell has a status of its own, 120 to 125, which tells the step that
    // failed.
    if (!s.Before.empty() && write(1, s.Before.data(), s.Before.size()) < 0) _exit(120);
    if (!NoteMode("mode-before", false)) _exit(121);
    Event(events, "ready");
    // Between "ready" and this command the harness types its type-ahead, so those keys are sent
    // before a program exists.
    if (AwaitCommand(commands) != 'G') _exit(122);

    std::vector<pid_t> pids;
    std::vector<timespec> starts;
    pid_t group = 0;
    for (int copy = 0; copy < s.Copies; ++copy) {
        ChildLaunch program = ProgramIn(s.Program, "");
        program.Session = SessionOf::Group;
        program.Group = group;
        program.Stdin = program.Stderr = StreamTo::Inherit;
        program.Stdout = StreamTo::File;
        program.StdoutPath = "out-" + std::to_string(copy);
        // A job-control shell gives the job the terminal in the child as
        // well as in the shell: whichever runs first, the program finds
        // itself in the foreground from its first instruction.
        if (!s.Background) program.InChild = GiveTerminalToOwnGroup;
        timespec start{};
        // Read before the start, so the seconds reported for a copy include the time taken to
        // launch it.
        clock_gettime(CLOCK_MONOTONIC, &start);
        const pid_t pid = StartChild(program).Pid;
        // The first copy is started with group 0, which makes a new group, and its pid then names
        // the group that the later copies join.
        if (group == 0) group = pid;
        pids.push_back(pid);
        starts.push_back(start);
    }
    if (!s.Background) tcsetpgrp(0, group);
    // The harness needs the number to signal the job, and counts the job as started once it has
    // this line.
    Event(events, "group " + std::to_string(group));

    std::vector<std::string> results(pids.size());
    // `live` counts the copies that haven't ended. A stop leaves it as it is, since the same copy
    // reports again after being continued.
    for (std::size_t live = pids.size(); live > 0;) {
        const GroupEvent e = AwaitGroupEvent(group);
        if (e.Pid < 0) break;
        if (e.Stopped) {
            // The shell must be in the foreground before NoteMode, because stty runs in the
            // shell's process group.
            tcsetpgrp(0, getpgrp());
            if (!NoteMode("mode-stopped", true)) _exit(123);
            Event(events, "stopped");
            if (AwaitCommand(commands) != 'C') _exit(124);
            // The terminal is handed over before SIGCONT, so the job is already in the foreground
            // when it runs again.
            if (!s.Background) tcsetpgrp(0, group);
            kill(-group, SIGCONT);
            continue;
        }
        std::size_t copy = 0;
        while (copy < pids.size() && pids[copy] != e.Pid) ++copy;
        if (copy < results.size()) {
            // Stored under the copy's index, so the file lists the copies in starting order,
            // whichever ends first.
            results[copy] = std::to_string(e.ExitStatus) + " " + std::to_string(SecondsSince(starts[copy]));
        }
        --live;
    }
    tcsetpgrp(0, getpgrp());
    usleep(static_cast<useconds_t>(s.ShellPauseMilliseconds) * 1000);
    // The mode is noted before the raw settings below, which would otherwise show up in it.
    if (!NoteMode("mode-after", false)) _exit(125);
    std::string statuses;
    for (const auto& r : results) statuses += r + "\n";
    WriteFile("statuses", statuses);

    // What a next program reading the terminal would get: everything in
    // the input queue, complete line or not.
    termios saved{};
    tcgetattr(0, &saved);
    termios raw = saved;
    // Without ICANON a line that was never finished can be read too. VMIN and VTIME of 0 make read
    // return 0 at once when the queue is empty, which ends the loop. TCSANOW matters as well:
    // TCSAFLUSH would throw away the very input to be collected.
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    tcsetattr(0, TCSANOW, &raw);
    std::string left;
    char buffer[512];
    for (ssize_t n; (n = read(0, buffer, sizeof buffer)) > 0;) left.append(buffer, static_cast<std::size_t>(n));
    tcsetattr(0, TCSANOW, &saved);
    WriteFile("left-over", left);
    // Sent only after all the result files are written, since the harness takes it as the end of
    // the run.
    Event(events, "done");
    _exit(0);
}

void ReadOutcomeFiles(const std::string& directory, PtyOutcome& outcome)
{
    outcome.ModeBefore = ReadFile(directory + "/mode-before");
    outcome.ModeAfter = ReadFile(directory + "/mode-after");
    std::istringstream stopped(ReadFile(directory + "/mode-stopped"));
    // getline drops the newline; putting it back gives these entries the same form as ModeBefore
    // and ModeAfter, which keep the one stty prints.
    for (std::string line; std::getline(stopped, line);) outcome.ModesWhileStopped.push_back(line + "\n");
    outcome.LeftOver = ReadFile(directory + "/left-over");
    std::istringstream statuses(ReadFile(directory + "/statuses"));
    // Reads pairs of status and seconds: "0 1.25" followed by "137 0.5" gives Statuses 0, 137 and
    // Seconds 1.25, 0.5.
    for (int code = 0; statuses >> code;) {
        double seconds = 0;
        statuses >> seconds;
        outcome.Statuses.push_back(code);
        outcome.Seconds.push_back(seconds);
    }
    for (const char* name : {"mode-before", "mode-after", "mode-stopped", "left-over", "statuses"}) {
        // Removed so that a later scenario in the same directory doesn't read old results;
        // "mode-stopped" is appended to and would go on growing.
        unlink((directory + "/" + name).c_str());
    }
}

} // namespace

PtyOutcome RunPtyScenario(const PtyScenario& s)
{
    using std::chrono::milliseconds;
    PtyOutcome outcome;
    int commands[2];
    int events[2];
    if (pipe2(commands, O_CLOEXEC) != 0 || pipe2(events, O_CLOEXEC) != 0) return outcome;
    PtyDriver pty;
    if (!OpenPty(pty, s.Rows, s.Columns)) return outcome;
    pty.Answer = {s.AnswerAfterMilliseconds, s.AnswerRow, s.AnswerColumn};
    // With no program named, the child only runs InChild, and PlayShell never returns from there.
    ChildLaunch shell = ProgramIn({}, s.Directory);
    shell.Stdin = shell.Stdout = shell.Stderr = StreamTo::Terminal;
    shell.InChild = [&] {
        // The child drops its copies of the harness's ends; while it held the writing end of
        // `commands` itself, it could never see that pipe close.
        close(commands[1]);
        close(events[0]);
        PlayShell(s, commands[0], events[1]);
    };
    StartOnPty(pty, shell);
    close(commands[0]);
    close(events[1]);
    fcntl(events[0], F_SETFL, O_NONBLOCK);

    const auto deadline = PtyClock::now() + std::chrono::seconds(s.DeadlineSeconds);
    std::string eventText;
    pid_t group = 0;
    bool started = false;
    bool done = false;
    // Signal 0 means none is wanted, so it counts as sent from the start.
    bool signalled = s.Signal == 0;
    bool keysScheduled = false;
    bool continuePending = false;
    PtyClock::time_point continueAt{};
    PtyClock::time_point goAt{};
    // When the keys' and the signal's moments count from: the first
    // question, or a second after the start when none comes by then.
    PtyClock::time_point base{};
    bool haveBase = false;
    auto doneAt = PtyClock::time_point::max();

    while (PtyClock::now() < deadline) {
        PumpPty(pty, 5);
        const auto now = PtyClock::now();
        char buffer[512];
        for (ssize_t n; (n = read(events[0], buffer, sizeof buffer)) > 0;) {
            eventText.append(buffer, static_cast<std::size_t>(n));
        }
        // Takes complete lines only; a piece without its newline stays in eventText until a later
        // read completes it.
        for (std::size_t end; (end = eventText.find('\n')) != std::string::npos;) {
            const std::string line = eventText.substr(0, end);
            eventText.erase(0, end + 1);
            if (line == "ready") {
                // Type-ahead goes in before the programs start.
                for (const auto& k : s.Keys) {
                    // A negative delay marks type-ahead. Those keys are typed here, and the
                    // scheduling further down passes over them.
                    if (k.AfterMilliseconds < 0) Type(pty, k.Bytes);
                }
                goAt = now + milliseconds(50);
            } else if (line.rfind("group ", 0) == 0) {
                group = std::stoi(line.substr(6));
                started = true;
            } else if (line == "stopped") {
                ++outcome.Stops;
                continuePending = true;
                continueAt = now + milliseconds(s.ContinueAfterMilliseconds);
            } else if (line == "done") {
                done = true;
                doneAt = now;
            }
        }
        if (goAt != PtyClock::time_point{} && now >= goAt) {
            if (write(commands[1], "G", 1) != 1) break;
            // The epoch stands for "no start pending", so the command is sent just once.
            goAt = PtyClock::time_point{};
            base = now; // until a question comes
        }
        if (!haveBase && pty.Questions > 0) {
            haveBase = true;
            base = pty.FirstQuestion;
        }
        // Without a question, `base` stays at the moment of the start command. A key meant for 200
        // ms is then overdue when this second has passed and goes out at once; with a first
        // question at 300 ms it goes out at about 500 ms.
        if (started && !haveBase && now - base > std::chrono::seconds(1)) haveBase = true;
        if (started && haveBase && !keysScheduled) {
            keysScheduled = true;
            for (const auto& k : s.Keys) {
                if (k.AfterMilliseconds >= 0) TypeAt(pty, base + milliseconds(k.AfterMilliseconds), k.Bytes);
            }
            PumpPty(pty, 0); // what is due already goes out at once
        }
        // Comes after the keys are scheduled and pumped, so keys already due when they are
        // scheduled are sent before the signal.
        if (!signalled && started && haveBase && now >= base + milliseconds(s.SignalAfterMilliseconds)) {
            signalled = true;
            // The negative number addresses the whole process group, so every copy in it gets the
            // signal.
            kill(-group, s.Signal);
        }
        if (continuePending && now >= continueAt) {
            continuePending = false;
            if (write(commands[1], "C", 1) != 1) break;
        }
        // A few more rounds after "done" collect what the terminal was still being sent.
        if (done && now - doneAt > milliseconds(50)) break;
    }
    // The programs have a process group of their own, which killing the shell's group would not
    // reach.
    if (!done && group > 0) kill(-group, SIGKILL);
    if (done) {
        AwaitChild(pty.Process);
    } else {
        KillChild(pty.Process);
    }
    ClosePty(pty);
    close(commands[1]);
    close(events[0]);
    outcome.Finished = done;
    // ClosePty ends the process and closes descriptors but leaves the collected screen and the
    // count of questions in place.
    outcome.Screen = pty.Screen;
    outcome.Questions = pty.Questions;
    ReadOutcomeFiles(s.Directory, outcome);
    return outcome;
}

int LegacyTiocsti()
{
    const std::string value = ReadFile("/proc/sys/dev/tty/legacy_tiocsti");
    // No text gives -1, which keeps a setting that can't be read apart from one that is 0.
    if (value.empty()) return -1;
    return std::atoi(value.c_str());
}

} // namespace testsupport
