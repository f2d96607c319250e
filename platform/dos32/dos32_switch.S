# SPDX-License-Identifier: MIT
# The mode switch of Dos mode, written from the 386's own rules: a global
# descriptor table with flat 32-bit code and data segments based at the
# program's segment prefix (limit 4 GB, so that an offset wraps around to
# any linear address) and 16-bit ones of 64 KB for the way back; an
# interrupt table whose every entry leads to InterruptCommon, which
# reflects the hardware interrupts to their real-mode handlers and reports
# an exception; and RealModeInterrupt, the one way down to real mode for
# DOS's and the BIOS's services.
#
# The program runs in protected mode with interrupts enabled: the BIOS
# timer must tick for the delay's calibration. The controllers keep their
# real-mode vectors (08h-0Fh, 70h-77h); where the master's overlap the
# processor's exceptions 8-15, the controller's in-service register tells
# which one came.

        .set    Code32, 0x08
        .set    Data32, 0x10
        .set    Code16, 0x18
        .set    Data16, 0x20
        .set    IdtEntries, 0x78        # through the slave controller's vectors

        .code16
        .text

# EnterProtectedMode: from the stub, in real mode: the tables' bases, then
# up into protected mode, on at ProtectedStart with the stack as it is.
        .globl  EnterProtectedMode
EnterProtectedMode:
        cli
        movl    SegmentBase, %eax
        movw    $Gdt+8, %bx
        movw    $4, %cx
1:      movw    %ax, 2(%bx)             # base 0-15
        rorl    $16, %eax
        movb    %al, 4(%bx)             # base 16-23
        movb    %ah, 7(%bx)             # base 24-31
        roll    $16, %eax
        addw    $8, %bx
        loop    1b
        movl    SegmentBase, %eax
        addl    $Gdt, %eax
        movl    %eax, GdtPointer+2
        movl    SegmentBase, %eax
        addl    $Idt, %eax
        movl    %eax, IdtPointer+2
        movw    $Idt, %di               # every gate: a 32-bit interrupt gate to its stub
        movw    $InterruptStubs, %ax
        movw    $IdtEntries, %cx
2:      movw    %ax, (%di)
        movw    $Code32, 2(%di)
        movw    $0x8E00, 4(%di)
        movw    $0, 6(%di)
        addw    $8, %ax
        addw    $8, %di
        loop    2b
        movl    %esp, SavedEsp
        movl    $ProtectedStart, ResumePoint
        jmp     RiseToProtected

# RiseToProtected: from real mode with DS the program's segment: into
# protected mode, the flat selectors, ESP from SavedEsp, on at ResumePoint.
RiseToProtected:
        cli
        lgdtl   GdtPointer
        lidtl   IdtPointer
        movl    %cr0, %eax
        orb     $1, %al
        movl    %eax, %cr0
        ljmpl   $Code32, $ProtectedLanding

        .code32
ProtectedLanding:
        movw    $Data32, %ax
        movw    %ax, %ds
        movw    %ax, %es
        movw    %ax, %fs
        movw    %ax, %gs
        movw    %ax, %ss
        movl    SavedEsp, %esp
        jmp     *ResumePoint

# void RealModeInterrupt(Registers& registers, std::uint32_t vector)
        .globl  RealModeInterrupt
        .type   RealModeInterrupt, @function
RealModeInterrupt:
        cmpb    $0, HostIsDpmi          # a host's program asks the host
        jne     DpmiRealModeInterrupt
        pushl   %ebp
        movl    %esp, %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        pushfl                          # the caller's interrupt flag
        cli                             # the call's state is one, shared: no reflection meanwhile
        movl    8(%ebp), %esi
        movl    $CallRegisters, %edi
        movl    $8, %ecx
        rep movsl
        movl    12(%ebp), %eax
        movl    %eax, CallVector
        movl    %esp, SavedEsp
        movl    $1f, ResumePoint
        ljmpl   $Code16, $DropToReal
1:      leal    16(%esp), %ebp          # the frame, whatever real mode left in EBP
        movl    $CallRegisters, %esi    # EBP goes in, not back
        movl    8(%ebp), %edi
        movl    $6, %ecx
        rep movsl
        movb    CallRegisters+28, %al
        movb    %al, 28-24(%edi)
        popfl
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        ret
        .size   RealModeInterrupt, .-RealModeInterrupt

# Protected mode with the 16-bit code segment: 64 KB data selectors, so
# that real mode starts with real-mode limits, then the processor's real
# mode and the program's segment.
        .code16
DropToReal:
        movw    $Data16, %ax
        movw    %ax, %ds
        movw    %ax, %es
        movw    %ax, %fs
        movw    %ax, %gs
        movw    %ax, %ss
        lidtl   RealIdtPointer
        pushw   ProgramSegment          # the far return's address, so that it follows
        pushw   $InRealMode             # the mode change at once
        movl    %cr0, %eax
        andb    $0xFE, %al
        movl    %eax, %cr0
        lretw
InRealMode:
        movw    %cs, %ax
        movw    %ax, %ds
        movw    %ax, %es
        movw    %ax, %ss                # SP: the low word of ESP, below 64 KB
        xorw    %ax, %ax
        movw    %ax, %fs
        movw    CallVector, %bx         # the handler's address from the vector table
        shlw    $2, %bx
        movl    %fs:(%bx), %eax
        movl    %eax, CallTarget
        cmpb    $0x21, CallVector       # DOS's end: the machine back first
        jne     2f
        cmpb    $0x4C, CallRegisters+1
        jne     2f
        callw   ReleaseMachine
2:      movl    CallRegisters+4, %ebx
        movl    CallRegisters+8, %ecx
        movl    CallRegisters+12, %edx
        movl    CallRegisters+16, %esi
        movl    CallRegisters+20, %edi
        movl    CallRegisters+24, %ebp
        movl    CallRegisters, %eax
        pushfw                          # as the instruction INT would, interrupts off
        lcallw  *%cs:CallTarget
        pushfw
        movl    %eax, %cs:CallRegisters
        movl    %ebx, %cs:CallRegisters+4
        movl    %ecx, %cs:CallRegisters+8
        movl    %edx, %cs:CallRegisters+12
        movl    %esi, %cs:CallRegisters+16
        movl    %edi, %cs:CallRegisters+20
        popw    %ax
        andb    $1, %al
        movb    %al, %cs:CallRegisters+28
        cli
        movw    %cs, %ax
        movw    %ax, %ds
        jmp     RiseToProtected

# The interrupt table's entries: 8 bytes each, the vector pushed.
        .code32
        .balign 8
InterruptStubs:
        .set    vector, 0
        .rept   IdtEntries
        .balign 8
        pushl   $vector
        jmp     InterruptCommon
        .set    vector, vector + 1
        .endr

InterruptCommon:
        pushal                          # the vector at 32(%esp)
        movl    32(%esp), %eax
        cmpl    $0x70, %eax             # the slave controller's
        jae     Reflect
        cmpl    $15, %eax               # IRQ 7, or its spurious form: the processor never raises 15
        je      Reflect
        cmpl    $8, %eax
        jb      Exception
        cmpl    $15, %eax
        ja      Exception
        movb    %al, %cl                # 8-14: an IRQ where the master has it in service
        subb    $8, %cl
        movb    $1, %bl
        shlb    %cl, %bl
        movb    $0x0B, %al              # read the in-service register
        outb    %al, $0x20
        inb     $0x20, %al
        movb    %al, %bh
        movb    $0x0A, %al              # and the request register again, as the BIOS expects
        outb    %al, $0x20
        testb   %bl, %bh
        jz      Exception
        movl    32(%esp), %eax
Reflect:
        pushl   %eax
        pushl   $ReflectedRegisters
        call    RealModeInterrupt
        addl    $8, %esp
        popal
        addl    $4, %esp
        iretl

# An exception: its number and the EIP it names (past the error code of
# those that push one: 8, 10-14 and 17), then the report on a stack of its
# own, which does not return.
Exception:
        movl    %eax, ExceptionVector
        movl    36(%esp), %ebx
        cmpl    $8, %eax
        je      1f
        cmpl    $17, %eax
        je      1f
        cmpl    $10, %eax
        jb      2f
        cmpl    $14, %eax
        ja      2f
1:      movl    40(%esp), %ebx
2:      movl    %ebx, ExceptionEip
        movw    $Data32, %ax
        movw    %ax, %ds
        movw    %ax, %es
        movw    %ax, %ss
        movl    $ExceptionStackTop, %esp
        xorl    %ebp, %ebp
        sti
        call    ReportException
3:      jmp     3b

        .data
        .balign 8
Gdt:
        .quad   0
        .quad   0x00CF9A000000FFFF      # Code32: flat, 4 GB, 32-bit
        .quad   0x00CF92000000FFFF      # Data32: flat, 4 GB, 32-bit stack
        .quad   0x00009A000000FFFF      # Code16: 64 KB, 16-bit
        .quad   0x000092000000FFFF      # Data16: 64 KB
GdtEnd:
        .balign 4
        .word   0
GdtPointer:
        .word   GdtEnd - Gdt - 1
        .long   0
        .word   0
IdtPointer:
        .word   IdtEntries * 8 - 1
        .long   0
        .word   0
RealIdtPointer:
        .word   0x3FF
        .long   0

        .bss
        .balign 8
Idt:
        .space  IdtEntries * 8
        .balign 4
CallRegisters:
        .space  32
        .globl  ProgramSegment
ProgramSegment:
        .space  2
        .balign 4
CallVector:
        .space  4
CallTarget:
        .space  4
SavedEsp:
        .space  4
ResumePoint:
        .space  4
ReflectedRegisters:
        .space  32
        .globl  ExceptionVector, ExceptionEip
ExceptionVector:
        .space  4
ExceptionEip:
        .space  4
        .balign 16
        .space  1024
        .globl  ExceptionStackTop
ExceptionStackTop:

        .section .note.GNU-stack,"",@progbits
