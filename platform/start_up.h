// SPDX-License-Identifier: MIT
// What a platform implementation's start-up stub, the process's entry,
// calls and in what order. Every stub keeps to this and to nothing else of
// the runtime or of the program; the runtime defines its two functions
// against these declarations (lifetime/startup.cpp), the program its main
// program and its composition.
//
// The stub first does what its own implementation needs (the Linux host
// reads the command line, the DOS stub clears its data and hooks the timer
// tick), and then calls, as the machine's C calling convention has it:
//
//   1. StartUpRegister(argc, argv, envp, &ProgramParts)
//      The argument count and vectors as the process got them (zero and
//      null where the platform hands over none, as DOS does), and the
//      program's composition, which the stub passes on without looking into
//      it. The runtime registers the program's memory with the platform,
//      records the vectors and takes the composition's modules and
//      personalities.
//
//   2. MainProgram()
//      With a null frame link (the frame pointer register zero: RBP, x29,
//      EBP), so that the chain of frames a run-time error report walks ends
//      after the main program's own frame. The call is followed by a no-op
//      on the same line of the stub (`call MainProgram; nop`), so that the
//      return point lies on that line and a report naming it names the stub.
//
//   3. StartUpExit()
//      Only should the main program return, which it does not: it ends the
//      process with the exit status recorded so far.
//
//   4. A loop that never ends, should even that return.
//
// Of the runtime and the program the stub names these four symbols only.
// What every program supplies is reached from the stub, never from a
// layer, so that each layer links with what lies beneath it.
#pragma once

// The record of the program's composition: its module table and its
// personalities (lifetime/startup_state.h). The stub only hands it on.
struct ProgramComposition;

extern "C" {

// Defined by the runtime (lifetime/startup.cpp).
void StartUpRegister(int argumentCount, char** arguments, char** environment, const ProgramComposition* composition);
[[noreturn]] void StartUpExit();

// Defined by each program: its main program, and its composition.
void MainProgram();
extern const ProgramComposition ProgramParts;

} // extern "C"
