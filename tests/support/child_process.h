// SPDX-License-Identifier: MIT
// Every child process the tests start: one record says what to run and
// how, StartChild starts it, AwaitChild waits for it (killing it when it
// hangs), RunChild does both and hands back its output.
#pragma once

#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace testsupport {

// Where one of the child's standard handles goes.
enum class StreamTo {
    Null,     // /dev/null
    Pipe,     // a pipe to the test: captured output, or input it writes
    File,     // the file named in the record (made or emptied for output)
    Terminal, // the child's controlling terminal (ChildLaunch::Terminal)
    Inherit,  // the test's own handle
};

// How the child stands to the test's session and terminal.
enum class SessionOf {
    New,   // a session of its own: no controlling terminal, unless Terminal is given
    Group, // stays in the session, in the process group ChildLaunch::Group
};

struct ChildLaunch {
    // The program and its arguments; a name without a slash is looked up
    // in PATH. Empty: the child runs InChild and ends with status 0.
    std::vector<std::string> Argv;
    std::string Directory;                      // empty: the test's own
    std::vector<std::string> Environment;       // "NAME=value" set, "NAME" unset, over the test's own
    std::string ShellPrefix;                    // sh lines run before the exec (limits, closed handles, ...)
    bool AsNobody = false;                      // run through setpriv as the unprivileged user nobody
    std::vector<std::pair<int, rlim_t>> Limits; // soft resource limits
    StreamTo Stdin = StreamTo::Null;
    StreamTo Stdout = StreamTo::Pipe;
    StreamTo Stderr = StreamTo::Pipe;
    std::string StdinBytes; // written to a Pipe standard input by RunChild, which then closes it
    std::string StdinPath, StdoutPath, StderrPath;
    SessionOf Session = SessionOf::New;
    pid_t Group = 0;      // SessionOf::Group: the group to join; 0 makes a new one
    std::string Terminal; // a terminal's device, made the child's controlling terminal
    // Runs in the child just before the exec, for what only a test knows
    // (a seccomp filter, a blocked signal, work done in the child itself).
    std::function<void()> InChild;
    int TimeoutSeconds = 0; // the child is killed after this long; 0: no bound
};

// The usual start: a program with arguments in a directory, the rest as
// the record has it by default.
ChildLaunch ProgramIn(const std::vector<std::string>& argv, const std::string& directory);

// A started child and the test's ends of its pipes (-1 where none).
struct Child {
    pid_t Pid = -1;
    int Input = -1;
    int Output = -1;
    int Errors = -1;
    bool OwnGroup = false; // the child leads a group: a kill reaches its children too
};

struct RunResult {
    int ExitStatus = -1; // exit code, or 128 + signal
    bool Hung = false;   // still running at the timeout: it was killed
    std::string Stdout;
    std::string Stderr;
};

Child StartChild(const ChildLaunch& launch);
// Collects the captured output and waits for the end, at most
// `timeoutSeconds` (0: for ever) before killing the child.
RunResult AwaitChild(Child& child, int timeoutSeconds = 0, const std::string& stdinBytes = "");
RunResult RunChild(const ChildLaunch& launch);
// Whether the child has ended, without waiting; its status when it has.
bool ChildEnded(Child& child, int& exitStatus);
// Kills a child (and its group when it leads one) and reaps it.
int KillChild(Child& child);

// For a job-control shell: the next child of `group` that ended or
// stopped, waiting as long as it takes. Pid -1 when there is none left.
struct GroupEvent {
    pid_t Pid = -1;
    bool Stopped = false;
    int ExitStatus = -1;
};
GroupEvent AwaitGroupEvent(pid_t group);

// The status as the tests give it: exit code, or 128 + signal.
int StatusFromWait(int status);

} // namespace testsupport
