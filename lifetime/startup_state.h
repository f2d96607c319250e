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

// Supplied with the modules: the table of each personality.
extern const PersonalityOperations Os2Personality;
extern const PersonalityOperations DosPersonality;
extern const PersonalityOperations DpmiPersonality;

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

// Sets PlatformMode and points Personality at its table: the one place that
// tells the personalities apart.
void ChoosePersonality(PlatformKind mode);

// The start-up halves of the personalities.
void PrepareRuntimeOs2();
void PrepareRuntimeBios();
