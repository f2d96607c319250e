// SPDX-License-Identifier: MIT
// Starting and ending the modules the program's module table lists.
#include "lifetime/startup_state.h"

void InitialiseModules()
{
    for (std::int32_t entry = 1; entry <= ModuleTable.Count; ++entry) {
        const ModuleProcedure initialiser = ModuleTable.Entries[entry - 1].Initialiser;
        if (initialiser != nullptr) initialiser();
        ModuleTable.InitialisedCount = entry;
    }
}

// The last module initialised is finalised first.
void FinaliseModules()
{
    while (ModuleTable.InitialisedCount > 0) {
        const std::int32_t entry = ModuleTable.InitialisedCount;
        ModuleTable.InitialisedCount -= 1;
        const ModuleProcedure finaliser = ModuleTable.Entries[entry - 1].Finaliser;
        if (finaliser != nullptr) finaliser();
    }
}
