// SPDX-License-Identifier: MIT
// Each personality, put together from the tables of the layers the program
// is made of: the text channels, start-up, the console and the search. The
// runtime chooses one of them at start-up (ChoosePersonality) and hands it
// to InstallPersonality. With the module table they make the program's
// composition, which the start-up stub hands to the runtime.
#include "console/console.h"
#include "counter/composition.h"
#include "lifetime/startup_state.h"
#include "lookup/search.h"
#include "textio/text_channel.h"

struct PersonalityTables {
    TextOperations Text;
    StartupOperations Startup;
    ConsoleOperations Console;
    SearchOperations Search;
};

namespace {

// The halves DOS and DPMI share: BIOS video and keyboard, DOS handles and
// find-first function 4Eh. DOS keeps its auxiliary and printer devices on
// handles 3 and 4.
constexpr PersonalityTables BiosPersonality(void (*calibrateDelay)())
{
    return {
        .Text = {.LastKeptHandle = 4, .RaiseHandleLimit = RaiseHandleLimitDos},
        .Startup = {.PrepareRuntime = PrepareRuntimeBios},
        .Console =
            {
                .ReadScreenSize = ReadScreenSizeBios,
                .CalibrateDelay = calibrateDelay,
                .QueryCursor = QueryCursorBios,
                .PlaceCursor = PlaceCursorBios,
                .ScrollWindowUp = ScrollWindowUpBios,
                .WriteRun = WriteRunBios,
                .ReadKey = ReadKeyBios,
                .Delay = DelayBios,
            },
        .Search = {.SearchFirst = SearchFirstDos},
    };
}

constinit const PersonalityTables Os2Personality = {
    .Text = {.LastKeptHandle = 2, .RaiseHandleLimit = RaiseHandleLimitOs2},
    .Startup = {.PrepareRuntime = PrepareRuntimeOs2},
    .Console =
        {
            .ReadScreenSize = ReadScreenSizeOs2,
            .CalibrateDelay = nullptr,
            .QueryCursor = QueryCursorOs2,
            .PlaceCursor = PlaceCursorOs2,
            .ScrollWindowUp = ScrollWindowUpOs2,
            .WriteRun = WriteRunOs2,
            .ReadKey = ReadKeyOs2,
            .Delay = DelayOs2,
        },
    .Search = {.SearchFirst = SearchFirstOs2},
};

// The busy loop is calibrated in Dos mode only: in Dpmi mode it stays
// uncalibrated, and the delay waits whole ticks of the BIOS clock.
constinit const PersonalityTables DosPersonality = BiosPersonality(CalibrateDelay);
constinit const PersonalityTables DpmiPersonality = BiosPersonality(nullptr);

void InstallPersonality(const PersonalityTables& tables)
{
    TextPersonality = &tables.Text;
    StartupPersonality = &tables.Startup;
    ConsolePersonality = &tables.Console;
    SearchPersonality = &tables.Search;
}

} // namespace

constinit const ProgramComposition ProgramParts = {
    .Modules = &ModuleTable,
    .Os2 = &Os2Personality,
    .Dos = &DosPersonality,
    .Dpmi = &DpmiPersonality,
    .InstallPersonality = InstallPersonality,
};
