// SPDX-License-Identifier: MIT
// The counter file "countl.cfg" in the current directory: one line holding
// the count in decimal and CR LF.
#include "counter/counter.h"
#include "counter/counter_constants.h"
#include "lifetime/stops.h"
#include "lookup/search.h"
#include "textio/formatted_io.h"

// Each procedure keeps its own frame, so a stop inside it reports where it
// was called from. Every check is followed by an anchor that keeps its
// return point on the check's own line.

[[gnu::noinline]] void ResetCounterFile()
{
    CounterValue = 0;
    OpenForWriting(CounterFile);
    CheckIo(); ANCHOR_RETURN_POINT; // check 1
    WriteInteger(CounterFile, CounterValue, CounterFieldWidth);
    WriteLineEnd(CounterFile);
    CheckIo(); ANCHOR_RETURN_POINT; // check 2
    CloseChannel(CounterFile);
    CheckIo(); ANCHOR_RETURN_POINT; // check 3
}

[[gnu::noinline]] void EnsureCounterFile()
{
    FindRecord record;
    StartSearch(CounterFileName, CounterSearchAttribute, record);
    // Hidden and system files and directories are not found: the file then
    // counts as missing.
    if (SearchError != 0) {
        ResetCounterFile(); ANCHOR_RETURN_POINT; // the file is missing
    }
}
