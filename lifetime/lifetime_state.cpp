// SPDX-License-Identifier: MIT
// Process-wide lifetime state.
#include "lifetime/startup_state.h"
#include "lifetime/stops.h"

// Holds what start-up records and what a stop leaves for TerminateProgram to report and exit with.
std::uint16_t ExitStatus = 0;
std::uint16_t RunErrorNumber = 0;
CodeLocation RunErrorAddress = 0;
Frame* RunErrorFrame = nullptr;
// TerminateProgram clears this before each call, so a handler may install another to run next.
ModuleProcedure ExitHandler = nullptr;
char** EnvironmentVector = nullptr;
std::int32_t EnvironmentCount = 0;
char** ArgumentVector = nullptr;
std::int32_t ArgumentCount = 0;
std::uintptr_t StackBase = 0;
const StartupOperations* StartupPersonality = nullptr;
const ProgramComposition* Composition = nullptr;
std::uint16_t DeviceDumpLimit = 8;
