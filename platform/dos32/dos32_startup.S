# SPDX-License-Identifier: MIT
# The start-up stub of COUNTL32.COM. DOS enters it at 0100h in real mode
# (or virtual-8086 mode) with CS = DS = ES = SS = the program's segment
# prefix and the stack at the top of the segment. It checks that the data
# and a stack fit, clears the data, and finds the way into 32-bit code:
# through a DPMI host where one takes 32-bit programs, else by switching the
# machine itself, which only a machine in real mode allows. A machine in
# virtual-8086 mode without a DPMI host is refused with one line and
# status 8, before anything is changed. In protected mode it keeps to the
# stub's contract, platform/start_up.h.

        .code16
        .section .text.entry, "ax", @progbits
        .globl  _start
        .type   _start, @function
_start:
        cld
        movzwl  %sp, %esp               # the 32-bit code addresses the stack through ESP
        cmpl    $__memory_needed, %esp
        jb      NoMemory
        movw    $__bss_start, %di
        movw    $__bss_end, %cx
        subw    %di, %cx
        xorb    %al, %al
        rep stosb
        movw    %cs, ProgramSegment
        movw    %cs, %ax
        movzwl  %ax, %eax
        shll    $4, %eax
        movl    %eax, SegmentBase
        callw   FindDpmiHost            # CF clear: a host that takes 32-bit programs
        jnc     EnterThroughDpmi
        smsw    %ax                     # PE set while running this code: virtual-8086 mode
        testb   $1, %al
        jnz     InVirtual86
        callw   HookBreak               # first: from here a break gives back what is taken
        callw   TakeExtendedMemory      # CF set: refused, DX the line saying why, CX its length
        jc      Refuse
        jmp     EnterProtectedMode      # on at ProtectedStart
InVirtual86:
        movw    $Virtual86Line, %dx
        movw    $Virtual86LineEnd - Virtual86Line, %cx
Refuse: movw    $0x4000, %ax            # write CX bytes at DX to standard error
        movw    $2, %bx
        int     $0x21
        callw   ReleaseMachine
NoMemory:
        movw    $0x4C08, %ax            # not enough memory (error 8)
        int     $0x21
        .size   _start, .-_start

# Protected mode, flat 32-bit segments based at the prefix.
        .code32
        .globl  ProtectedStart
        .type   ProtectedStart, @function
ProtectedStart:
        cmpb    $0, HostIsDpmi
        jne     1f
        sti                             # the switch ran with interrupts off; the timer must tick
1:
        pushl   $ProgramParts           # the program's composition
        pushl   $0                      # environment
        pushl   $0                      # arguments
        pushl   $0                      # their count
        call    StartUpRegister
        addl    $16, %esp
        xorl    %ebp, %ebp              # null frame link for the main program
        call    MainProgram; nop        # the return point stays on this line
        call    StartUpExit             # reached only if the main program returned
2:      jmp     2b
        .size   ProtectedStart, .-ProtectedStart

        .section .rodata
Virtual86Line:
        .ascii  "COUNTL32: the processor is in virtual-8086 mode and no DPMI host serves 32-bit programs:"
        .ascii  " run it in real mode or with a DPMI host\r\n"
Virtual86LineEnd:

        .section .note.GNU-stack,"",@progbits
