// SPDX-License-Identifier: MIT
// Finding the terminal's answer to the cursor question, ESC [ row ; column
// R, among the bytes read from it: typed input may come before it, and the
// answer may still be arriving.
#include "platform/linux/screen/terminal/screen_terminal.h"

namespace {

constexpr std::uint8_t Escape = 0x1B;

bool IsDigit(std::uint8_t byte) { return byte >= '0' && byte <= '9'; }

// Reads the number at `i`; false when there is none or it runs off the end.
bool ReadNumber(const std::uint8_t* bytes, std::size_t count, std::size_t& i, unsigned& value, bool& partial)
{
    const std::size_t first = i;
    value = 0;
    while (i < count && IsDigit(bytes[i])) {
        if (value < 100000) value = value * 10 + (bytes[i] - '0');
        ++i;
    }
    partial = i == count;
    return i > first;
}

// Whether a report starts at `start`: 1 whole, 0 not, -1 cut off by the end.
int ReportAt(const std::uint8_t* bytes, std::size_t count, std::size_t start, CursorReport& report)
{
    std::size_t i = start + 1;
    if (i == count) return -1;
    if (bytes[i++] != '[') return 0;
    bool partial = false;
    unsigned row = 0;
    unsigned column = 0;
    const bool hasRow = ReadNumber(bytes, count, i, row, partial);
    if (partial) return -1;
    if (!hasRow || bytes[i++] != ';') return 0;
    const bool hasColumn = ReadNumber(bytes, count, i, column, partial);
    if (partial) return -1;
    if (!hasColumn || bytes[i++] != 'R') return 0;
    report = CursorReport{true, start, i, row, column};
    return 1;
}

} // namespace

CursorReport FindCursorReport(const std::uint8_t* bytes, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        if (bytes[i] != Escape) continue;
        CursorReport report{};
        const int found = ReportAt(bytes, count, i, report);
        if (found == 1) return report;
        if (found == -1) return CursorReport{false, i, count, 0, 0};
    }
    return CursorReport{false, count, count, 0, 0};
}
