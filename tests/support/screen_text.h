// SPDX-License-Identifier: MIT
// The in-memory screen's rows as text, for tests that look at what was written.
#pragma once

#include "platform/emulation/screen/screen_device.h"

#include <string>

namespace testsupport {

// The characters of one row, trailing blanks dropped.
inline std::string RowText(int row)
{
    std::string text;
    for (std::uint16_t column = 0; column < Screen.Columns; ++column) {
        text += static_cast<char>(CellAt(Screen, static_cast<std::uint16_t>(row), column).Character);
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

} // namespace testsupport
