// SPDX-License-Identifier: MIT
// Start-up: what the platform handed over, the modules' initialisation and
// finalisation, and the choice of the platform's personality.
#pragma once

#include "platform/platform.h"
#include "platform/start_up.h"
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

// What each program built on the runtime hands it at start-up: the modules
// it is made of, in the order they start, and one record per personality,
// holding the tables of every layer the program is made of. The records'
// shape is the composition's own; the runtime only hands one of them to
// the composition's InstallPersonality, which points each layer at its
// table. The start-up stub passes the record on (platform/start_up.h), so
// that no layer names what a program above it defines.
struct PersonalityTables;
struct ProgramComposition {
    ModuleTableRecord* Modules;
    const PersonalityTables* Os2;
    const PersonalityTables* Dos;
    const PersonalityTables* Dpmi;
    void (*InstallPersonality)(const PersonalityTables& tables);
};

// The composition the runtime starts and chooses from; none until the
// start-up registration, or a test or fuzzer, which has no stub, installs one.
extern const ProgramComposition* Composition;
void InstallComposition(const ProgramComposition& composition);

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
