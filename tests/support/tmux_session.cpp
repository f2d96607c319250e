// SPDX-License-Identifier: MIT
#include "tests/support/tmux_session.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace testsupport {


std::string ShellQuote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

bool WaitFor(const std::function<bool()>& condition, double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

namespace {

// A socket of each session's own: a server told to end by `kill-server`
// is still going away when the command returns, and a session started on
// its name at once can be lost with it ("no server running", about one in
// ten here).
std::string SocketName(const std::string& name)
{
    static std::atomic<unsigned> sessions{0};
    return "countl-" + name + "-" + std::to_string(getpid()) + "-" + std::to_string(sessions++);
}

} // namespace

TmuxSession::TmuxSession(const std::string& name, int columns, int rows, const std::string& directory,
                         const std::string& script)
    : socket_(SocketName(name)), directory_(directory)
{
    WriteFile(directory + "/script.sh", script);
    // The script waits for "go", so it starts only once the window has its
    // final size; the pane stays open after it to be read.
    const std::string command = "while [ ! -e go ]; do sleep 0.02; done; sh ./script.sh; touch script-done; "
                                "exec sleep 600";
    Tmux("start-server \\; set-option -g default-shell /bin/sh \\; new-session -d -s main -x " + std::to_string(columns) + " -y " + std::to_string(rows) + " -c " +
         ShellQuote(directory) + " " + ShellQuote(command) + " \\; set-option -g status off \\; resize-window -t main -x " +
         std::to_string(columns) + " -y " + std::to_string(rows));
    WaitFor([&] {
        return Tmux("display -p -t main '#{pane_width} #{pane_height}'") ==
               std::to_string(columns) + " " + std::to_string(rows) + "\n";
    });
    WriteFile(directory + "/go", "");
}

TmuxSession::~TmuxSession() { Tmux("kill-server"); }

// The server gets a clean environment and a shell of its own: the
// caller's SHELL (or, unset, the login shell of its passwd entry, which for
// a service user is nologin) and anything else in its environment never
// reach the panes.
std::string TmuxSession::Tmux(const std::string& arguments) const
{
    const char* path = std::getenv("PATH");
    const std::string environment = "env -i PATH=" + ShellQuote(path != nullptr ? path : "/usr/bin:/bin") +
                                    " HOME=" + ShellQuote(directory_) + " SHELL=/bin/sh LANG=C.UTF-8";
    return CommandOutput(environment + " tmux -L " + socket_ + " -f /dev/null " + arguments + " 2>/dev/null");
}

bool TmuxSession::WaitUntilDone()
{
    return WaitFor([&] { return FileExists(directory_ + "/script-done"); });
}

std::vector<std::string> TmuxSession::Lines() const
{
    std::vector<std::string> lines;
    std::istringstream in(Tmux("capture-pane -p -t main"));
    for (std::string line; std::getline(in, line);) {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::string TmuxSession::LinesWithColours() const { return Tmux("capture-pane -p -e -t main"); }

int TmuxSession::CursorX() const { return std::stoi(Tmux("display -p -t main '#{cursor_x}'")); }
int TmuxSession::CursorY() const { return std::stoi(Tmux("display -p -t main '#{cursor_y}'")); }

void TmuxSession::SendKeys(const std::string& keys) const { Tmux("send-keys -t main " + keys); }

std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

std::string Prelude(int lines)
{
    std::string script;
    for (int i = 0; i < lines; ++i) script += "printf 'before %d\\r\\n' " + std::to_string(i) + "\n";
    return script;
}

std::string TestSessionName()
{
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name) {
        if (c == '/') c = '-';
    }
    return name;
}

} // namespace testsupport
