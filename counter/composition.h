// SPDX-License-Identifier: MIT
// The program's composition, in two files: its modules (module_table.cpp)
// and its personalities (personality_tables.cpp), where the record that
// hands both down to the runtime, ProgramParts, is defined.
#pragma once

#include "lifetime/startup_state.h"

extern ModuleTableRecord ModuleTable;
