// SPDX-License-Identifier: MIT
// What must run when the process ends through the exit system call: the
// part of this implementation that took hold of something the user gets
// back (the emulation's screen, of the terminal) sets it, and the host's
// exit runs it. So the host needs to know nothing of what is given back.
#pragma once

// The hook and SetExitHook, which sets the one hook (setting it again
// replaces it), are among what this implementation supplies the emulation.
#include "platform/emulation/host_supplies.h"

// Runs the hook, when one is set.
void RunExitHook();
