// SPDX-License-Identifier: MIT
// A tmux server of its own for one test: a window of a fixed size whose
// pane runs a shell script once the window is ready, and ways to read the
// pane and to wait for conditions with a bounded deadline.
#pragma once

#include "tests/support/test_support.h"

#include <functional>
#include <string>
#include <vector>

namespace testsupport {

class TmuxSession {
public:
    // The script runs in `directory` under sh, after the window has its
    // size; when it ends, the file "script-done" appears there.
    TmuxSession(const std::string& name, int columns, int rows, const std::string& directory,
                const std::string& script);
    ~TmuxSession();
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    // Waits for the script's end; false when it did not end in time.
    bool WaitUntilDone();
    // The pane's lines, trailing blanks cut.
    std::vector<std::string> Lines() const;
    // The pane with colour sequences (capture-pane -e).
    std::string LinesWithColours() const;
    // Cursor column and row, from 0.
    int CursorX() const;
    int CursorY() const;
    // Types keys as tmux names them (send-keys).
    void SendKeys(const std::string& keys) const;

private:
    std::string Tmux(const std::string& arguments) const;
    std::string socket_;
    std::string directory_;
};

// The running test's name as a tmux session's: parameterised names keep
// their number, with '-' for '/'.
std::string TestSessionName();

// Waits up to `seconds` for `condition`; answers its last value.
bool WaitFor(const std::function<bool()>& condition, double seconds = 20);

// Single quotes for sh.
std::string ShellQuote(const std::string& text);

// Bytes as upper-case hexadecimal, for handing them to a probe program.
std::string Hex(const std::string& bytes);

// Script lines that print "before 0", "before 1", ... so that a program run
// after them starts part way down the screen.
std::string Prelude(int lines);

} // namespace testsupport
