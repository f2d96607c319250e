// SPDX-License-Identifier: MIT
// The table of each personality, made of the halves the program's modules
// supply: the text channels, start-up, the console and the search. The
// runtime chooses one of them at start-up (ChoosePersonality).
#include "console/console.h"
#include "lifetime/startup_state.h"
#include "lookup/search.h"
#include "textio/text_channel.h"

namespace {

// The halves DOS and DPMI share: BIOS video and keyboard, DOS handles and
// find-first function 4Eh. DOS keeps its auxiliary and printer devices on
// handles 3 and 4.
constexpr PersonalityOperations BiosPersonality(void (*calibrateDelay)())
{
    return {
        .LastKeptHandle = 4,
        .RaiseHandleLimit = RaiseHandleLimitDos,
        .PrepareRuntime = PrepareRuntimeBios,
        .ReadScreenSize = ReadScreenSizeBios,
        .CalibrateDelay = calibrateDelay,
        .QueryCursor = QueryCursorBios,
        .PlaceCursor = PlaceCursorBios,
        .ScrollWindowUp = ScrollWindowUpBios,
        .WriteRun = WriteRunBios,
        .ReadKey = ReadKeyBios,
        .Delay = DelayBios,
        .SearchFirst = SearchFirstDos,
    };
}

} // namespace

constinit const PersonalityOperations Os2Personality = {
    .LastKeptHandle = 2,
    .RaiseHandleLimit = RaiseHandleLimitOs2,
    .PrepareRuntime = PrepareRuntimeOs2,
    .ReadScreenSize = ReadScreenSizeOs2,
    .CalibrateDelay = nullptr,
    .QueryCursor = QueryCursorOs2,
    .PlaceCursor = PlaceCursorOs2,
    .ScrollWindowUp = ScrollWindowUpOs2,
    .WriteRun = WriteRunOs2,
    .ReadKey = ReadKeyOs2,
    .Delay = DelayOs2,
    .SearchFirst = SearchFirstOs2,
};

// The busy loop is calibrated in Dos mode only: in Dpmi mode it stays
// uncalibrated, and the delay waits whole ticks of the BIOS clock.
constinit const PersonalityOperations DosPersonality = BiosPersonality(CalibrateDelay);
constinit const PersonalityOperations DpmiPersonality = BiosPersonality(nullptr);
