// SPDX-License-Identifier: MIT
// Reads "countl.cfg" in the current directory through the runtime, again
// and again, while counter runs update it beside this program. Each opening
// either is refused (32, a counter run holds the file) or finds the whole
// file: digits without leading zeros and CR LF, nothing else. Stops when a
// file "reader.stop" appears (or after a fixed number of attempts), writes
// its tallies to standard output and ends with status 0, or 1 when it found
// the file empty or torn or an opening failed another way.
#include "lifetime/heap.h"
#include "lifetime/startup_state.h"
#include "lifetime/stops.h"
#include "textio/formatted_io.h"
#include "textio/text_channel.h"

#include <unistd.h>

namespace {

constexpr ShortString CounterName = MakeShortString("countl.cfg");
constexpr std::int32_t MostAttempts = 5000000;
constexpr std::int32_t MostBytes = 64;

TextChannel Counter;
std::int32_t Attempts;
std::int32_t Whole;
std::int32_t Refused;
std::int32_t Empty;
std::int32_t Torn;
std::int32_t OtherFailures;
std::uint16_t LastOtherFailure;

bool IsDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }

bool IsWholeCount(const std::uint8_t* bytes, std::int32_t count)
{
    if (count < 3 || count > 12) return false;
    const std::int32_t digits = count - 2;
    if (bytes[count - 2] != '\r' || bytes[count - 1] != '\n') return false;
    for (std::int32_t i = 0; i < digits; ++i) {
        if (!IsDigit(bytes[i])) return false;
    }
    return digits == 1 || bytes[0] != '0';
}

void ReadOnce()
{
    IoStatus = 0;
    OpenForReading(Counter);
    if (IoStatus == 32) {
        ++Refused;
        IoStatus = 0;
        return;
    }
    if (IoStatus != 0) {
        ++OtherFailures;
        LastOtherFailure = IoStatus;
        IoStatus = 0;
        return;
    }
    std::uint8_t seen[MostBytes];
    std::int32_t count = 0;
    for (;;) {
        if (Counter.BufferPos >= Counter.BufferEnd) {
            Counter.InOutSlot(Counter);
            if (IoStatus != 0 || Counter.BufferEnd <= 0) break;
        }
        while (Counter.BufferPos < Counter.BufferEnd) {
            if (count < MostBytes) seen[count] = Counter.Buffer[Counter.BufferPos];
            ++count;
            ++Counter.BufferPos;
        }
    }
    if (IoStatus != 0) {
        ++OtherFailures;
        LastOtherFailure = IoStatus;
    } else if (count == 0) {
        ++Empty;
    } else if (IsWholeCount(seen, count)) {
        ++Whole;
    } else {
        ++Torn;
    }
    IoStatus = 0;
    CloseChannel(Counter);
    IoStatus = 0;
}

void WriteTally(const char* label, std::int32_t value)
{
    WriteText(StdOutChannel, MakeShortString(label), 0);
    WriteInteger(StdOutChannel, value, 0);
    WriteLineEnd(StdOutChannel);
}

} // namespace

extern "C" void MainProgram()
{
    InitialiseModules();
    BindChannel(Counter, CounterName);
    while (Attempts < MostAttempts && access("reader.stop", F_OK) != 0 && getppid() != 1) {
        ++Attempts;
        ReadOnce();
        usleep(100);
    }
    WriteTally("attempts ", Attempts);
    WriteTally("whole ", Whole);
    WriteTally("refused ", Refused);
    WriteTally("empty ", Empty);
    WriteTally("torn ", Torn);
    WriteTally("other ", OtherFailures);
    WriteTally("last-other ", LastOtherFailure);
    ExitStatus = Empty != 0 || Torn != 0 || OtherFailures != 0 ? 1 : 0;
    TerminateProgram();
}
