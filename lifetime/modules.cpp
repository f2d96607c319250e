// SPDX-License-Identifier: MIT
// Starting and ending the modules the program's module table lists: the
// table of the composition installed at start-up.
#include "lifetime/startup_state.h"

void InitialiseModules()
{
    ModuleTableRecord& modules = *Composition->Modules;
    for (std::int32_t entry = 1; entry <= modules.Count; ++entry) {
        const ModuleProcedure initialiser = modules.Entries[entry - 1].Initialiser;
        if (initialiser != nullptr) initialiser();
        modules.InitialisedCount = entry;
    }
}

// The last module initialised is finalised first.
void FinaliseModules()
{
    ModuleTableRecord& modules = *Composition->Modules;
    while (modules.InitialisedCount > 0) {
        const std::int32_t entry = modules.InitialisedCount;
        modules.InitialisedCount -= 1;
        const ModuleProcedure finaliser = modules.Entries[entry - 1].Finaliser;
        if (finaliser != nullptr) finaliser();
    }
}
