// SPDX-License-Identifier: MIT
// The start-up stub, AArch64: entered as main by the platform's loader with
// the argument count, the argument vector and the environment vector.
// It registers the program, records the vectors and calls the main program
// with a null frame link (x29 = 0), so that the chain of frames ends after
// the main program's own frame. The main program never returns.

        .text
        .globl  main
        .type   main, %function
main:
        .cfi_startproc
        .cfi_undefined x30
        stp     x29, x30, [sp, #-16]!
        bl      StartUpRegister         // (argc, argv, envp) as the loader passed them
        mov     x29, xzr                // null frame link for the main program
        bl      MainProgram; nop        // the return point stays on this line
        bl      StartUpExit             // reached only if the main program returned
1:      b       1b
        .cfi_endproc
        .size   main, .-main

        .section .note.GNU-stack,"",%progbits
