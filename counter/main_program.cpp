// SPDX-License-Identifier: MIT
// The counter run: read the count, keep it in range, add one, show it and store it back. Every
// I/O statement is followed by its check; the first failed check ends the run with the report.
#include "counter/counter.h"
#include "counter/counter_constants.h"
#include "lifetime/startup_state.h"
#include "lifetime/stops.h"
#include "textio/formatted_io.h"

extern "C" [[gnu::noinline]] void MainProgram()
{
    InitialiseModules();
    BindChannel(CounterFile, CounterFileName);
    EnsureCounterFile(); ANCHOR_RETURN_POINT; // ensure

    OpenForReading(CounterFile);
    CheckIo(); ANCHOR_RETURN_POINT; // check 4
    CounterValue = ReadInteger(CounterFile);
    SkipRestOfLine(CounterFile);
    CheckIo(); ANCHOR_RETURN_POINT; // check 5
    CloseChannel(CounterFile);
    CheckIo(); ANCHOR_RETURN_POINT; // check 6

    if (CounterValue < CounterLowerBound || CounterValue > CounterUpperBound) {
        ResetCounterFile(); ANCHOR_RETURN_POINT; // out of range
    }
    // In range, so this cannot overflow.
    CounterValue += 1;

    WriteText(OutputChannel, CounterMessage, CounterFieldWidth);
    WriteInteger(OutputChannel, CounterValue, CounterFieldWidth);
    WriteLineEnd(OutputChannel);
    CheckIo(); ANCHOR_RETURN_POINT; // check 7

    OpenForWriting(CounterFile);
    CheckIo(); ANCHOR_RETURN_POINT; // check 8
    WriteInteger(CounterFile, CounterValue, CounterFieldWidth);
    WriteLineEnd(CounterFile);
    CheckIo(); ANCHOR_RETURN_POINT; // check 9
    CloseChannel(CounterFile);
    CheckIo(); ANCHOR_RETURN_POINT; // check 10

    TerminateProgram();
}
