// SPDX-License-Identifier: MIT
// The cell grid's one shared operation: a blank screen.
#include "platform/emulation/screen/screen_cells.h"

void BlankCells(ScreenDevice& screen)
{
    for (std::uint16_t row = 0; row < screen.Rows; ++row) {
        for (std::uint16_t column = 0; column < screen.Columns; ++column) {
            CellAt(screen, row, column) = ScreenCell{' ', ScreenAttributeNormal};
        }
    }
}
