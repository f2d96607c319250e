// SPDX-License-Identifier: MIT
// The start-up stub of the Linux implementation, AArch64: the process's
// entry, called as main by the C library's start with the argument count,
// the argument vector and the environment vector. It hands them to the host
// first (which answers --help and --version from them), then keeps to the
// stub's contract, platform/start_up.h: the vectors and the program's
// composition to the runtime, the main program with a null frame link
// (x29 = 0), the exit should it return. The composition is addressed
// relative to the code (adrp and its page offset).

        .text
        .globl  main
        .type   main, %function
main:
        .cfi_startproc
        .cfi_undefined x30
        stp     x0, x1, [sp, #-32]!     // the vectors, kept across the host's call
        str     x2, [sp, #16]
        .cfi_adjust_cfa_offset 32
        bl      HostStartProgram        // (argc, argv, envp) as the C library passed them
        ldp     x0, x1, [sp]
        ldr     x2, [sp, #16]
        adrp    x3, ProgramParts        // and the program's composition
        add     x3, x3, :lo12:ProgramParts
        bl      StartUpRegister         // the same three, for the runtime
        mov     x29, xzr                // null frame link for the main program
        bl      MainProgram; nop        // the return point stays on this line
        bl      StartUpExit             // reached only if the main program returned
1:      b       1b
        .cfi_endproc
        .size   main, .-main

        .section .note.GNU-stack,"",%progbits
