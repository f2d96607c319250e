// SPDX-License-Identifier: MIT
// The program's modules: the runtime, then the console, which takes over
// the standard input and output channels the runtime made.
#include "console/console.h"
#include "counter/composition.h"
#include "lifetime/startup_state.h"

ModuleTableRecord ModuleTable = {
    2,
    0,
    {
        {InitialiseRuntime, nullptr},
        {InitialiseConsole, nullptr},
    },
};
