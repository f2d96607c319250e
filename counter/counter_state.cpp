// SPDX-License-Identifier: MIT
#include "counter/counter.h"

// Shared state of the counter run: MainProgram binds the channel before opening it.
std::int32_t CounterValue = 0;
TextChannel CounterFile;
