// SPDX-License-Identifier: MIT
// A text screen as the tests compare it: 80 by 25 cells of a character and
// an attribute, and the cursor; read from the DOS screen's video memory or
// from a terminal's pane.
#pragma once

#include <string>
#include <vector>

namespace dostest {

struct ScreenGrid {
    static constexpr int Columns = 80;
    static constexpr int Rows = 25;
    std::vector<std::string> Text;       // one string per row
    std::vector<std::string> Attributes; // two hexadecimal digits per cell
    int CursorRow = -1;
    int CursorColumn = -1;
};

// SCREEN.COM's dump: the 4000 bytes of B800:0000, the cursor's row and column.
ScreenGrid GridFromDump(const std::string& dump);

// tmux's capture-pane -e: text with SGR sequences, the default colours
// standing for attribute 07h, as the Linux screen writes them.
ScreenGrid GridFromPane(const std::string& pane, int cursorRow, int cursorColumn);

} // namespace dostest
