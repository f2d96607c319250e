# SPDX-License-Identifier: MIT
# What the program takes of the machine in Dos mode, and gives back on every
# way out: A20 and the data area from the XMS driver, and the break vector.
# Real-mode code, called from the stub before the switch, from the switch's
# real-mode step before DOS's function 4Ch, and from the break handler.
# Each piece taken is recorded from before the call that takes it, so that
# ReleaseMachine, which may run at any later moment, gives back exactly
# what was taken, once.

        .code16
        .text

# The data area: 4 MB, or the largest free block where less is free, and at
# least enough for the runtime's initial heap with room to grow.
        .set    DataAreaKilobytes, 4096
        .set    LeastKilobytes, 512

# TakeExtendedMemory: CF clear with A20 on and the area locked (its linear
# address and size in DataAreaPhysical, DataAreaBytes); CF set with DX, CX
# the line that says why not.
        .globl  TakeExtendedMemory
TakeExtendedMemory:
        movw    $0x4300, %ax            # an XMS driver: AL = 80h
        int     $0x2F
        cmpb    $0x80, %al
        jne     NoExtendedMemory
        pushw   %es
        movw    $0x4310, %ax            # its entry: ES:BX
        int     $0x2F
        movw    %bx, XmsEntry
        movw    %es, XmsEntry+2
        popw    %es
        movb    $1, A20Enabled
        movb    $0x05, %ah              # local enable A20
        lcallw  *XmsEntry
        cmpw    $1, %ax
        jne     NoExtendedMemory
        movb    $0x08, %ah              # the largest free block, in KB: AX
        xorb    %bl, %bl
        lcallw  *XmsEntry
        cmpw    $LeastKilobytes, %ax
        jb      NoExtendedMemory
        cmpw    $DataAreaKilobytes, %ax
        jbe     1f
        movw    $DataAreaKilobytes, %ax
1:      movw    %ax, %dx
        movzwl  %ax, %eax
        shll    $10, %eax
        movl    %eax, DataAreaBytes
        movb    $0x09, %ah              # allocate DX KB: the handle in DX
        lcallw  *XmsEntry
        cmpw    $1, %ax
        jne     NoExtendedMemory
        movw    %dx, XmsHandle
        movb    $1, XmsAllocated
        movb    $1, XmsLocked
        movb    $0x0C, %ah              # lock: the linear address in DX:BX
        lcallw  *XmsEntry
        cmpw    $1, %ax
        jne     NoExtendedMemory
        movw    %bx, DataAreaPhysical
        movw    %dx, DataAreaPhysical+2
        clc
        ret
NoExtendedMemory:
        movw    $NoExtendedMemoryLine, %dx
        movw    $NoExtendedMemoryLineEnd - NoExtendedMemoryLine, %cx
        stc
        ret

# ReleaseMachine: gives back what TakeExtendedMemory took, in the reverse
# order; every register and DS are kept. A driver that refuses to unlock or
# to disable A20 (another program keeps it on) has nothing more to be asked.
        .globl  ReleaseMachine
ReleaseMachine:
        pushw   %ds
        pushal
        pushw   %cs
        popw    %ds
        cmpb    $0, XmsLocked
        je      1f
        movb    $0, XmsLocked
        movb    $0x0D, %ah              # unlock
        movw    XmsHandle, %dx
        lcallw  *XmsEntry
1:      cmpb    $0, XmsAllocated
        je      2f
        movb    $0, XmsAllocated
        movb    $0x0A, %ah              # free
        movw    XmsHandle, %dx
        lcallw  *XmsEntry
2:      cmpb    $0, A20Enabled
        je      3f
        movb    $0, A20Enabled
        movb    $0x06, %ah              # local disable A20
        lcallw  *XmsEntry
3:      popal
        popw    %ds
        ret

# Ctrl-C or Ctrl-Break (interrupt 23h), and a critical error answered with
# Abort, which DOS ends through interrupt 23h as well: DOS acts on them only
# inside its own calls, so the machine is in real mode here. The far return
# with the carry set asks DOS to end the program; DOS itself puts the
# vector back from the program's prefix.
BreakHandler:
        callw   ReleaseMachine
        stc
        lret

# HookBreak: interrupt 23h to the break handler, before anything is taken:
# DOS may act on a break at the very call that sets the vector, when there
# is nothing yet to give back, and the XMS driver's calls are no DOS calls.
        .globl  HookBreak
HookBreak:
        movw    $0x2523, %ax            # set vector 23h: DS:DX
        movw    $BreakHandler, %dx
        int     $0x21
        ret

        .section .rodata
NoExtendedMemoryLine:
        .ascii  "COUNTL32: needs an XMS driver (HIMEM.SYS) with 512 KB of extended memory free\r\n"
NoExtendedMemoryLineEnd:

        .bss
        .balign 4
XmsEntry:
        .space  4
XmsHandle:
        .space  2
A20Enabled:
        .space  1
XmsAllocated:
        .space  1
XmsLocked:
        .space  1

        .section .note.GNU-stack,"",@progbits
