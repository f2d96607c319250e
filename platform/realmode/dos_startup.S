# SPDX-License-Identifier: MIT
# The start-up stub of COUNTL.COM, tiny model: DOS enters it at 0100h with
# CS = DS = ES = SS = the program's segment prefix and the stack at the top
# of the memory it gave the program (at most the 64 KB segment).
# It checks that the uninitialised data and a stack fit, clears that data,
# copies the BIOS data area and hooks the timer tick that keeps the copy
# current; then it keeps to the stub's contract, platform/start_up.h: the
# program's composition to the runtime (with no vectors: the command line is
# not read), the main program with a null frame link, the exit should it
# return. Arguments go on the stack as 32-bit words, flat addresses, right
# to left, as the 32-bit code the compiler makes for real mode takes them.

        .code16gcc
        .section .text.entry, "ax", @progbits
        .globl  _start
        .type   _start, @function
_start:
        cld
        movzwl  %sp, %esp               # the code addresses the stack through ESP
        cmpl    $__memory_needed, %esp
        jb      1f
        movl    $__bss_start, %edi
        movl    $__bss_end, %ecx
        subl    %edi, %ecx
        xorl    %eax, %eax
        rep stosb
        movl    %esp, StartStackPointer
        calll   InstallTimerTick
        pushl   $ProgramParts           # the program's composition
        pushl   $0                      # environment
        pushl   $0                      # arguments
        pushl   $0                      # their count
        calll   StartUpRegister
        addl    $16, %esp
        xorl    %ebp, %ebp              # null frame link for the main program
        calll   MainProgram; nop        # the return point stays on this line
        calll   StartUpExit             # reached only if the main program returned
2:      jmp     2b
1:      movw    $0x4C08, %ax            # not enough memory (error 8); nothing is hooked yet
        int     $0x21
        jmp     2b
        .size   _start, .-_start

        .section .note.GNU-stack,"",@progbits
