// SPDX-License-Identifier: MIT
// The host's entry from the start-up stub. Linked into programs only: the
// test executables start from their own main, keep their own --help and
// leave the stack's top to the host's fallback.
#include "platform/linux/host/host_start.h"

extern "C" void HostStartProgram(int argumentCount, char** arguments)
{
    // The process starts with the stack pointer on the argument count, the
    // word below the argument vector, which the C library hands to main where
    // it lies: everything the program pushes afterwards lies below it.
    if (arguments != nullptr) HostRecordStackTop(reinterpret_cast<std::uintptr_t>(arguments - 1));
    HostAnswerCommandLine(argumentCount, arguments);
}
