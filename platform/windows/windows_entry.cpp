// SPDX-License-Identifier: MIT
// The start-up stub of the Windows implementation, x64: the process's
// entry, which Windows calls with nothing to hand on. It asks the host for
// the command line (which answers --help and --version from it), then keeps
// to the stub's contract, platform/start_up.h: the vectors (no environment
// vector: Windows keeps its own) and the program's composition to the
// runtime, the main program with a null frame link, the exit should it
// return. Windows x64 passes arguments in RCX, RDX, R8 and R9, above 32
// bytes of room the callee may spill them to.
//
// A function of its own, without prologue, rather than an assembler file:
// so the debugging information names it, and a report's last frame
// resolves to WindowsEntry (the whole body is this file's one asm
// statement, so the return point of the main program's call lies on the
// same line as the call).
#include "platform/start_up.h"
#include "platform/windows/windows_start.h"

extern "C" [[gnu::naked, noreturn]] void WindowsEntry()
{
    asm("subq $56, %rsp\n\t"                // 32 bytes of room, the count and the vector, 16-byte alignment
        "leaq 32(%rsp), %rcx\n\t"           // where the host puts the argument count
        "leaq 40(%rsp), %rdx\n\t"           // and the argument vector
        "call HostStartProgram\n\t"
        "movl 32(%rsp), %ecx\n\t"
        "movq 40(%rsp), %rdx\n\t"
        "xorl %r8d, %r8d\n\t"               // no environment vector
        "leaq ProgramParts(%rip), %r9\n\t"  // the program's composition
        "call StartUpRegister\n\t"
        "xorl %ebp, %ebp\n\t"               // null frame link for the main program
        "call MainProgram\n\t"
        "nop\n\t"                           // the return point, on the call's line
        "call StartUpExit\n"                // reached only if the main program returned
        "1:\tjmp 1b");
}
