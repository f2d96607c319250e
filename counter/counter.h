// SPDX-License-Identifier: MIT
// The run counter: the program's own logic.
#pragma once

#include "textio/text_channel.h"

#include <cstdint>

extern std::int32_t CounterValue;
extern TextChannel CounterFile;

// Makes sure a counter file exists, creating it with 0 when the directory
// search does not find it.
void EnsureCounterFile();
// Sets the count to 0 and writes the counter file anew with it.
void ResetCounterFile();
