// SPDX-License-Identifier: MIT
// Start-up: what the platform handed over, the modules' initialisation and
// finalisation, and the choice of the platform's personality.
#pragma once

#include "platform/platform.h"
#include "textio/personality.h"

#include <cstdint>

using ModuleProcedure = void (*)();
struct ModuleEntry {
    ModuleProcedure Initialiser;
    ModuleProcedure Finaliser;
};
struct ModuleTableRecord {
    std::int32_t Count;
    std::int32_t InitialisedCount;
    ModuleEntry Entries[2];
};

// Supplied by each program built on the runtime: the modules it is made of,
// in the order they start, and the main program, which the start-up stub
// calls with a null frame link.
extern ModuleTableRecord ModuleTable;
extern "C" void MainProgram();

// Supplied with the modules: one record per personality, holding the
// tables of every layer the program is made of. Its shape is the
// composition's own; the runtime only hands one of them to
// InstallPersonality, which points each layer at its table.
struct PersonalityTables;
extern const PersonalityTables Os2Personality;
extern const PersonalityTables DosPersonality;
extern const PersonalityTables DpmiPersonality;
void InstallPersonality(const PersonalityTables& tables);

// The memory layout registered with the platform at start-up.
extern MemoryLayoutTable ProgramLayout;

extern ModuleProcedure ExitHandler;
extern char** EnvironmentVector;
extern std::int32_t EnvironmentCount;
extern char** ArgumentVector;
extern std::int32_t ArgumentCount;
extern std::uintptr_t StackBase;

void InitialiseModules();
void FinaliseModules();
// The runtime module's initialiser, the module table's first entry.
void InitialiseRuntime();

// Sets PlatformMode and installs its personality: the one place that tells
// the personalities apart.
void ChoosePersonality(PlatformKind mode);

// The start-up halves of the personalities: the low-memory mapping, the
// handle limit and the stack base.
void PrepareRuntimeOs2();
void PrepareRuntimeBios();

// The start-up's operations that differ between the platforms.
struct StartupOperations {
    void (*PrepareRuntime)();
};
// The table of the personality in use; none until the runtime has started.
extern const StartupOperations* StartupPersonality;
