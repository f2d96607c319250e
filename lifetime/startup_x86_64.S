# SPDX-License-Identifier: MIT
# The start-up stub, x86-64: entered as main by the platform's loader with
# the argument count, the argument vector and the environment vector.
# It registers the program, records the vectors and calls the main program
# with a null frame link, so that the chain of frames ends after the main
# program's own frame. The main program never returns.

        .text
        .globl  main
        .type   main, @function
main:
        .cfi_startproc
        .cfi_undefined rip
        subq    $8, %rsp                # 16-byte alignment for the calls below
        .cfi_adjust_cfa_offset 8
        call    StartUpRegister         # (argc, argv, envp) as the loader passed them
        xorl    %ebp, %ebp              # null frame link for the main program
        call    MainProgram; nop        # the return point stays on this line
        call    StartUpExit             # reached only if the main program returned
1:      jmp     1b
        .cfi_endproc
        .size   main, .-main

        .section .note.GNU-stack,"",@progbits
