// SPDX-License-Identifier: MIT
// The cell grid's one shared operation: a blank screen.
#include "platform/emulation/screen/screen_cells.h"

#include <cstring>

void BlankCells(ScreenDevice& screen)
{
    // The rows lie packed at the screen's width, so the screen is one run
    // of cells: filled eight bytes at a store, as a run of the usual 80 by
    // 25 screen does it at every start.
    constexpr ScreenCell blank{' ', ScreenAttributeNormal};
    static_assert(sizeof(ScreenCell) == 2 && alignof(ScreenCell) == 1);
    std::uint16_t pair;
    std::memcpy(&pair, &blank, sizeof pair);
    const std::uint64_t four = 0x0001000100010001ull * pair;
    const std::size_t bytes = static_cast<std::size_t>(screen.Rows) * screen.Columns * sizeof(ScreenCell);
    auto* cells = reinterpret_cast<unsigned char*>(screen.Cells);
    std::size_t done = 0;
    for (; bytes - done >= 32; done += 32) {
        std::memcpy(cells + done, &four, 8);
        std::memcpy(cells + done + 8, &four, 8);
        std::memcpy(cells + done + 16, &four, 8);
        std::memcpy(cells + done + 24, &four, 8);
    }
    for (; done < bytes; done += sizeof(ScreenCell)) std::memcpy(cells + done, &blank, sizeof blank);
}
