// The counter run: read the count, keep it in range, add one, show it and
// store it back. Every I/O statement is followed by its check; the first
// failed check ends the run with the run-time error report.
#include "counter/counter.h"
#include "counter/counter_constants.h"
#include "lifetime/lifetime.h"
#include "textio/formatted_io.h"

extern "C" [[gnu::noinline]] void MainProgram()
{
    InitialiseModules();
    BindChannel(CounterFile, CounterFileName);
    EnsureCounterFile(); ANCHOR_RETURN_POINT;

    OpenForReading(CounterFile);
    CheckIo(); ANCHOR_RETURN_POINT;
    CounterValue = ReadInteger(CounterFile);
    SkipRestOfLine(CounterFile);
    CheckIo(); ANCHOR_RETURN_POINT;
    CloseChannel(CounterFile);
    CheckIo(); ANCHOR_RETURN_POINT;

    if (CounterValue < CounterLowerBound || CounterValue > CounterUpperBound) {
        ResetCounterFile(); ANCHOR_RETURN_POINT;
    }
    // In range, so this cannot overflow.
    CounterValue += 1;

    WriteText(OutputChannel, CounterMessage, CounterFieldWidth);
    WriteInteger(OutputChannel, CounterValue, CounterFieldWidth);
    WriteLineEnd(OutputChannel);
    CheckIo(); ANCHOR_RETURN_POINT;

    OpenForWriting(CounterFile);
    CheckIo(); ANCHOR_RETURN_POINT;
    WriteInteger(CounterFile, CounterValue, CounterFieldWidth);
    WriteLineEnd(CounterFile);
    CheckIo(); ANCHOR_RETURN_POINT;
    CloseChannel(CounterFile);
    CheckIo(); ANCHOR_RETURN_POINT;

    TerminateProgram();
}
