# SPDX-License-Identifier: MIT
# The interrupt entries of the DOS platform, and the timer-tick hook that
# keeps the program's copy of the BIOS data area current.
#
# The program never addresses memory outside its own 64 KB segment: a real
# 386 faults on an offset above FFFFh in real mode, and so does a memory
# manager's virtual-8086 mode. Only the tick hook reads segment 0040h, with
# a segment register of its own, as any real-mode program does.

        .code16gcc
        .text

# void Entry(Registers& registers): the record's registers in, the
# interrupt, the registers and the carry flag out. DS and ES are kept
# across the interrupt (some BIOSes lose them in their video services).
        .macro  INTERRUPT_ENTRY name, vector
        .globl  \name
        .type   \name, @function
\name:
        pushl   %ebp
        movl    %esp, %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        movl    8(%ebp), %eax           # the record
        pushl   %eax                    # -16(%ebp)
        pushw   %ds
        pushw   %es
        pushl   %ebp
        movl    4(%eax), %ebx
        movl    8(%eax), %ecx
        movl    12(%eax), %edx
        movl    16(%eax), %esi
        movl    20(%eax), %edi
        movl    24(%eax), %ebp
        movl    (%eax), %eax
        int     $\vector
        popl    %ebp
        popw    %es
        popw    %ds
        pushfl                          # the carry, until the registers are stored
        pushl   %eax
        movl    -16(%ebp), %eax
        popl    (%eax)
        movl    %ebx, 4(%eax)
        movl    %ecx, 8(%eax)
        movl    %edx, 12(%eax)
        movl    %esi, 16(%eax)
        movl    %edi, 20(%eax)
        popl    %ecx
        andb    $1, %cl
        movb    %cl, 28(%eax)
        leal    -12(%ebp), %esp
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl
        .size   \name, .-\name
        .endm

        INTERRUPT_ENTRY DosInterrupt21, 0x21
        INTERRUPT_ENTRY BiosInterrupt10, 0x10
        INTERRUPT_ENTRY BiosInterrupt16, 0x16

# The timer tick (interrupt 1Ch, raised by the BIOS after it counted the
# tick at 0040:006Ch): copy the 256 bytes of the data area into the
# program's segment, then go on to the previous handler. Nothing is
# assumed about DS, ES or the direction flag of the interrupted code.
        .code16
TimerTick:
        pushw   %ds
        pushw   %es
        pushw   %si
        pushw   %di
        pushw   %cx
        pushfw
        call    CopyBiosData
        popfw
        popw    %cx
        popw    %di
        popw    %si
        popw    %es
        popw    %ds
        ljmp    *%cs:PreviousTimerTick

# Copies 0040:0000 to 0040:00FF into BiosDataCopy; changes DS, ES, SI, DI,
# CX and the direction flag.
CopyBiosData:
        cld
        pushw   %cs
        popw    %es
        movw    $0x40, %si
        movw    %si, %ds
        xorw    %si, %si
        movw    $BiosDataCopy, %di
        movw    $128, %cx
        rep movsw
        ret

# Ctrl-C or Ctrl-Break (interrupt 23h), and a critical error answered
# with Abort, which DOS ends through interrupt 23h as well: the hook goes
# before DOS ends the program. The far return with the carry set asks DOS
# to end it; DOS itself puts interrupt 23h back from the program's prefix.
BreakHandler:
        pushal
        pushw   %ds
        pushw   %es
        pushw   %cs
        popw    %ds
        calll   RestoreTimerTick
        popw    %es
        popw    %ds
        popal
        stc
        lret

        .code16gcc
# void InstallTimerTick(): the hook of 23h, then the first copy and the
# hook of 1Ch. The break handler comes first: DOS may act on a Ctrl-C or
# Ctrl-Break at any of these calls, and from the moment 1Ch points into the
# program a break must give it back before DOS frees the program. The hook
# counts as taken from before the call that sets it, so a break acted on at
# that call puts back the vector it read (the same one, if the call had not
# yet set it). DOS is 16-bit code: the 32-bit registers the caller keeps
# are saved around its calls, not left to its care.
        .globl  InstallTimerTick
        .type   InstallTimerTick, @function
InstallTimerTick:
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        pushw   %ds
        pushw   %es
        movw    $0x2523, %ax            # set vector 23h: DS:DX
        movw    $BreakHandler, %dx
        int     $0x21
        pushfw
        cli                             # no tick between the copy and the hook
        calll   CopyBiosDataKeepingSegments
        movw    $0x351C, %ax            # get vector 1Ch: ES:BX
        int     $0x21
        movw    %bx, PreviousTimerTick
        movw    %es, PreviousTimerTick+2
        movb    $1, TimerTickHooked
        movw    $0x251C, %ax            # set vector 1Ch: DS:DX
        movw    $TimerTick, %dx
        int     $0x21
        popfw
        popw    %es
        popw    %ds
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl
        .size   InstallTimerTick, .-InstallTimerTick

CopyBiosDataKeepingSegments:
        pushw   %ds
        pushw   %es
        callw   CopyBiosData
        popw    %es
        popw    %ds
        retl

# void RestoreTimerTick(): the previous vector 1Ch back, once. Every
# 32-bit register but EAX is kept across DOS's call.
        .globl  RestoreTimerTick
        .type   RestoreTimerTick, @function
RestoreTimerTick:
        cmpb    $0, %cs:TimerTickHooked
        je      1f
        movb    $0, %cs:TimerTickHooked
        pushw   %ds
        pushal
        movw    $0x251C, %ax
        ldsw    %cs:PreviousTimerTick, %dx
        int     $0x21
        popal
        popw    %ds
1:      retl
        .size   RestoreTimerTick, .-RestoreTimerTick

        .bss
        .globl  BiosDataCopy
        .balign 16
BiosDataCopy:
        .space  256
        .balign 4
PreviousTimerTick:
        .space  4
TimerTickHooked:
        .space  1

        .section .note.GNU-stack,"",@progbits
