// SPDX-License-Identifier: MIT
// What must run when the process ends through the exit system call: the
// part of this implementation that took hold of something the user gets
// back (the screen, of the terminal) sets it, and the host's exit runs it.
// So the host needs to know nothing of what is given back.
#pragma once

using ExitHook = void (*)();

// Sets the one hook; setting it again replaces it.
void SetExitHook(ExitHook hook);
// Runs the hook, when one is set.
void RunExitHook();
