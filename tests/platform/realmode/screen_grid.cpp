// SPDX-License-Identifier: MIT
#include "tests/platform/realmode/screen_grid.h"

#include <cstdio>
#include <sstream>

namespace dostest {

namespace {

// The mask keeps the result at two digits, which with the terminator fit the buffer: 7 gives "07".
std::string HexByte(unsigned value)
{
    char text[4];
    std::snprintf(text, sizeof text, "%02X", value & 0xFF);
    return text;
}

// Text rows start at full width because both readers set characters by index, while attribute rows
// start empty because both append to them.
ScreenGrid Blank()
{
    ScreenGrid grid;
    grid.Text.assign(ScreenGrid::Rows, std::string(ScreenGrid::Columns, ' '));
    grid.Attributes.assign(ScreenGrid::Rows, std::string());
    return grid;
}

// ANSI colour numbers to the CGA's.
constexpr unsigned CgaColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

struct Pen {
    unsigned Foreground = 7;
    unsigned Background = 0;
    // The CGA attribute byte has the background in the high four bits: background 4 with
    // foreground 15 gives 4Fh.
    unsigned Attribute() const { return Background << 4 | Foreground; }
};

// Applies the parameters from left to right, so a later one overrides an earlier one; an empty
// list or item counts as 0, the reset. For "0;91" the pen goes back to 07h, then its foreground
// becomes 8 | CgaColour[1], which is 12. Codes without a branch change nothing. An item that does
// not begin with a number makes std::stoi throw.
void ApplySgr(Pen& pen, const std::string& parameters)
{
    std::istringstream in(parameters.empty() ? "0" : parameters);
    for (std::string item; std::getline(in, item, ';');) {
        const int code = item.empty() ? 0 : std::stoi(item);
        if (code == 0) pen = Pen{};
        else if (code >= 30 && code <= 37) pen.Foreground = CgaColour[code - 30];
        else if (code >= 90 && code <= 97) pen.Foreground = 8 | CgaColour[code - 90];
        else if (code == 39) pen.Foreground = 7;
        else if (code >= 40 && code <= 47) pen.Background = CgaColour[code - 40];
        else if (code == 49) pen.Background = 0;
    }
}

} // namespace

ScreenGrid GridFromDump(const std::string& dump)
{
    ScreenGrid grid = Blank();
    // 80 * 25 cells of two bytes make 4000, and the cursor takes two more. A shorter dump gives a
    // grid with no attributes and the cursor at -1, which no complete dump produces.
    if (dump.size() < 4002) return grid;
    for (int row = 0; row < ScreenGrid::Rows; ++row) {
        for (int column = 0; column < ScreenGrid::Columns; ++column) {
            // Character and attribute alternate: row 1, column 2 is cell 82, with its character at
            // byte 164 and its attribute at 165.
            const std::size_t at = 2 * static_cast<std::size_t>(row * ScreenGrid::Columns + column);
            grid.Text[row][column] = dump[at];
            grid.Attributes[row] += HexByte(static_cast<unsigned char>(dump[at + 1]));
        }
    }
    grid.CursorRow = static_cast<unsigned char>(dump[4000]);
    grid.CursorColumn = static_cast<unsigned char>(dump[4001]);
    return grid;
}

ScreenGrid GridFromPane(const std::string& pane, int cursorRow, int cursorColumn)
{
    ScreenGrid grid = Blank();
    // Filled with 7 beforehand, so cells that the pane's text does not reach come out as 07, as
    // the blanks tmux drops should.
    std::vector<std::vector<unsigned>> attributes(ScreenGrid::Rows, std::vector<unsigned>(ScreenGrid::Columns, 7));
    std::istringstream in(pane);
    // Lives outside the line loop because a colour set on one line stays in force on the next
    // until another sequence changes it.
    Pen pen;
    int row = 0;
    for (std::string line; row < ScreenGrid::Rows && std::getline(in, line); ++row) {
        int column = 0;
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
                // A sequence runs to its first byte from 40h to 7Eh, and only a final m touches
                // the pen. In ESC[31mA the scan starts at index 2 and stops at 4, "31" goes to
                // ApplySgr, and the loop's own step moves on to the A at 5. A sequence cut off by
                // the line's end swallows the rest of that line.
                std::size_t end = i + 2;
                while (end < line.size() && (line[end] < 0x40 || line[end] > 0x7E)) ++end;
                if (end < line.size() && line[end] == 'm') ApplySgr(pen, line.substr(i + 2, end - i - 2));
                i = end;
                continue;
            }
            // Characters beyond column 80 are dropped, but the scan goes on so that later colour
            // changes still reach the pen.
            if (column < ScreenGrid::Columns) {
                grid.Text[row][column] = line[i];
                attributes[row][column] = pen.Attribute();
                ++column;
            }
        }
        // tmux leaves out only blanks in the default colours at a line's end.
    }
    for (int r = 0; r < ScreenGrid::Rows; ++r) {
        for (unsigned attribute : attributes[r]) grid.Attributes[r] += HexByte(attribute);
    }
    grid.CursorRow = cursorRow;
    grid.CursorColumn = cursorColumn;
    return grid;
}

} // namespace dostest
