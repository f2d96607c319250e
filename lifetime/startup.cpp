// SPDX-License-Identifier: MIT
// The portable part of start-up: the registration with the platform, the
// recorded vectors and the program's composition, which the platform
// implementation's start-up stub (the process's entry) asks for before it
// calls the main program, and the exit should the main program ever return.
// The stub's side of this is platform/start_up.h, which declares both.
#include "lifetime/lifetime_internal.h"
#include "lifetime/startup_state.h"
#include "lifetime/stops.h"
#include "platform/platform.h"
#include "platform/start_up.h"

MemoryLayoutTable ProgramLayout;

namespace {

std::int32_t CountEntries(char** vector)
{
    std::int32_t count = 0;
    while (vector != nullptr && vector[count] != nullptr) ++count;
    return count;
}

} // namespace

void InstallComposition(const ProgramComposition& composition) { Composition = &composition; }

extern "C" void StartUpRegister(int argumentCount, char** arguments, char** environment,
                                const ProgramComposition* composition)
{
    InstallComposition(*composition);
    RegisterProgram(&ProgramLayout);
    EnvironmentVector = environment;
    EnvironmentCount = CountEntries(environment);
    ArgumentVector = arguments;
    ArgumentCount = argumentCount;
}

extern "C" [[noreturn]] void StartUpExit() { ExitToPlatform(static_cast<std::uint8_t>(ExitStatus)); }

void ExitToPlatform(std::uint8_t status)
{
    Registers registers;
    registers.Eax = FunctionRegister(SystemFunction::Exit, status);
    SystemCall(registers);
    for (;;) {
    }
}
