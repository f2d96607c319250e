# SPDX-License-Identifier: MIT
# The start-up stub of the Linux implementation, x86-64: the process's entry,
# called as main by the C library's start with the argument count, the
# argument vector and the environment vector. It hands them to the host
# first (which answers --help and --version from them), then keeps to the
# stub's contract, platform/start_up.h: the vectors and the program's
# composition to the runtime, the main program with a null frame link, the
# exit should it return. The code is position independent: the composition
# is addressed relative to RIP.

        .text
        .globl  main
        .type   main, @function
main:
        .cfi_startproc
        .cfi_undefined rip
        pushq   %rdi                    # the vectors, kept across the host's call;
        pushq   %rsi                    # three words also give the calls below
        pushq   %rdx                    # their 16-byte alignment
        .cfi_adjust_cfa_offset 24
        call    HostStartProgram        # (argc, argv, envp) as the C library passed them
        movq    16(%rsp), %rdi
        movq    8(%rsp), %rsi
        movq    (%rsp), %rdx
        leaq    ProgramParts(%rip), %rcx # and the program's composition
        call    StartUpRegister         # the same three, for the runtime
        xorl    %ebp, %ebp              # null frame link for the main program
        call    MainProgram; nop        # the return point stays on this line
        call    StartUpExit             # reached only if the main program returned
1:      jmp     1b
        .cfi_endproc
        .size   main, .-main

        .section .note.GNU-stack,"",@progbits
