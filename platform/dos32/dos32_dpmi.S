# SPDX-License-Identifier: MIT
# Dpmi mode, written from the DPMI 0.9 interface: where interrupt 2Fh
# function 1687h finds a host that takes 32-bit programs, the program enters
# protected mode through the host's entry and from then on uses only the
# host's services (interrupt 31h):
#   0000h  allocate the two descriptors (flat 32-bit code and data)
#   0003h  the increment between consecutive selectors
#   0007h  their base: the program's segment prefix, as in Dos mode
#   0008h  their limit: 4 GB, or, where the host grants less, the data
#          area's end and the low memory's mapping
#   0009h  their access rights (32-bit code, 32-bit data, the program's
#          privilege level)
#   0501h  the data area, 4 MB, reserved whole
#   0800h  only where the 4 GB limit is refused: the lowest 4 KB mapped
#          into the segment's reach
#   0300h  every DOS and BIOS service, as a real-mode interrupt with the
#          program's segment in DS and ES (the transfer buffer's)
#   0203h  the handlers of the processor's exceptions 0-14, which report
#          the exception as Dos mode does
# and it ends with DOS's function 4Ch in protected mode, where the host
# frees what it gave.

        .code16
        .text

# FindDpmiHost: CF clear where a host takes 32-bit programs; its entry and
# the size of its private data are kept.
        .globl  FindDpmiHost
FindDpmiHost:
        pushw   %es
        movw    $0x1687, %ax
        int     $0x2F
        testw   %ax, %ax
        jnz     1f
        testb   $1, %bl                 # 32-bit programs
        jz      1f
        movw    %di, DpmiEntry
        movw    %es, DpmiEntry+2
        movw    %si, DpmiPrivateParagraphs
        popw    %es
        clc
        ret
1:      popw    %es
        stc
        ret

# EnterThroughDpmi: from the stub, with ES the program's prefix. The
# program keeps its 64 KB and gives the rest of its memory back to DOS,
# where the host's private data then goes.
        .globl  EnterThroughDpmi
EnterThroughDpmi:
        movw    $0x4A00, %ax            # resize the program's block to 64 KB
        movw    $0x1000, %bx
        int     $0x21
        jc      HostRefused
        movw    DpmiPrivateParagraphs, %bx
        xorw    %ax, %ax
        testw   %bx, %bx
        jz      1f
        movb    $0x48, %ah              # the host's data
        int     $0x21
        jc      HostRefused
1:      movw    %ax, %es
        movw    $1, %ax                 # a 32-bit program
        lcallw  *DpmiEntry
        jc      HostRefused
        # Protected mode: CS, DS and SS select the program's segment with
        # 64 KB limits, ES its prefix.
        movb    $1, HostIsDpmi
        movw    %cs, %ax
        andb    $3, %al
        shlb    $5, %al
        movb    %al, DescriptorPrivilege
        movw    $0x0501, %ax            # the data area: BX:CX bytes, its linear address in BX:CX
        movw    $0x0040, %bx
        xorw    %cx, %cx
        int     $0x31
        jc      HostFailed
        movw    %cx, DataAreaPhysical
        movw    %bx, DataAreaPhysical+2
        movl    $0x400000, DataAreaBytes
        xorw    %ax, %ax                # two descriptors
        movw    $2, %cx
        int     $0x31
        jc      HostFailed
        movw    %ax, CodeSelector
        movw    %ax, %bx
        movw    $0x0003, %ax
        int     $0x31
        addw    %bx, %ax
        movw    %ax, DataSelector
        movw    CodeSelector, %bx
        movb    $0x9A, %cl              # code: present, execute and read
        callw   SetUpDescriptor
        jc      HostFailed
        movw    DataSelector, %bx
        movb    $0x92, %cl              # data: present, read and write
        callw   SetUpDescriptor
        jc      HostFailed
        callw   SetLimits
        jc      HostFailed
        xorw    %bx, %bx                # the exception handlers, 0 to 14
        movl    $DpmiExceptionStubs, %edx
1:      movw    $0x0203, %ax
        movw    CodeSelector, %cx
        pushw   %bx
        int     $0x31
        popw    %bx
        jc      HostFailed
        addl    $8, %edx
        incb    %bl
        cmpb    $15, %bl
        jb      1b
        movl    $ProtectedStart, FarJump
        movw    CodeSelector, %ax
        movw    %ax, FarJump+4
        movw    DataSelector, %ax
        movzwl  %sp, %esp
        movw    %ax, %es
        movw    %ax, %ss                # the same stack, through the 32-bit selector
        movw    %ax, %ds
        ljmpl   *FarJump

# SetUpDescriptor: BX the selector, CL the access type: the base, then the
# access rights (32-bit, page granular); CF from the host.
SetUpDescriptor:
        pushw   %cx
        movw    $0x0007, %ax
        movw    SegmentBase+2, %cx
        movw    SegmentBase, %dx
        int     $0x31
        popw    %cx
        jc      1f
        orb     DescriptorPrivilege, %cl
        movb    $0xC0, %ch
        movw    $0x0009, %ax
        int     $0x31
1:      ret

# SetLimits: both descriptors 4 GB, so that an offset wraps around to any
# linear address; where the host grants less, the lowest 4 KB are mapped
# through the host and the limits reach that mapping and the data area.
SetLimits:
        movl    $0xFFFFFFFF, Limit
        callw   LimitBoth
        jnc     3f
        movw    $0x0800, %ax            # map physical 0 to 4 KB: the linear address in BX:CX
        xorw    %bx, %bx
        xorw    %cx, %cx
        xorw    %si, %si
        movw    $0x1000, %di
        int     $0x31
        jc      3f
        movw    %cx, LowMapping
        movw    %bx, LowMapping+2
        movl    LowMapping, %eax
        addl    $0x1000, %eax
        movl    DataAreaPhysical, %edx
        addl    DataAreaBytes, %edx
        cmpl    %edx, %eax
        jae     1f
        movl    %edx, %eax
1:      subl    SegmentBase, %eax
        orw     $0x0FFF, %ax            # page granular
        movl    %eax, Limit
        callw   LimitBoth
        jc      3f
        movl    LowMapping, %eax
        subl    SegmentBase, %eax
        movl    %eax, LowMemoryOffset
        clc
3:      ret

LimitBoth:
        movw    CodeSelector, %bx
        callw   LimitOne
        jc      1f
        movw    DataSelector, %bx
        callw   LimitOne
1:      ret

LimitOne:
        movw    $0x0008, %ax
        movw    Limit+2, %cx
        movw    Limit, %dx
        int     $0x31
        ret

# The host refused the switch (still in real or virtual-8086 mode): the
# one line, and status 8.
HostRefused:
        movw    $HostLine, %dx
        movw    $HostLineEnd - HostLine, %cx
        movw    $0x4000, %ax
        movw    $2, %bx
        int     $0x21
        movw    $0x4C08, %ax
        int     $0x21

# The host refused a service in protected mode: the same line through the
# host's real-mode call, and DOS's end in protected mode.
HostFailed:
        pushw   %ds
        popw    %es
        movl    $DpmiCall, %edi
        movl    $0x4000, 0x1C(%di)
        movl    $2, 0x10(%di)
        movl    $HostLineEnd - HostLine, 0x18(%di)
        movl    $HostLine, 0x14(%di)
        movw    ProgramSegment, %ax
        movw    %ax, 0x22(%di)
        movw    %ax, 0x24(%di)
        movw    $0x0300, %ax
        movw    $0x0021, %bx
        xorw    %cx, %cx
        int     $0x31
        movw    $0x4C08, %ax
        int     $0x21

# void RealModeInterrupt(Registers&, std::uint32_t vector) in Dpmi mode:
# through the host's real-mode call (0300h), the host's stack; DOS's end
# straight to the host, in protected mode.
        .code32
        .globl  DpmiRealModeInterrupt
DpmiRealModeInterrupt:
        pushl   %ebp
        movl    %esp, %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        movl    8(%ebp), %esi
        movl    12(%ebp), %ebx
        cmpb    $0x21, %bl
        jne     1f
        cmpb    $0x4C, 1(%esi)
        jne     1f
        movl    (%esi), %eax
        int     $0x21
1:      movl    $DpmiCall, %edi
        movl    20(%esi), %eax
        movl    %eax, 0x00(%edi)
        movl    16(%esi), %eax
        movl    %eax, 0x04(%edi)
        movl    24(%esi), %eax
        movl    %eax, 0x08(%edi)
        movl    $0, 0x0C(%edi)
        movl    4(%esi), %eax
        movl    %eax, 0x10(%edi)
        movl    12(%esi), %eax
        movl    %eax, 0x14(%edi)
        movl    8(%esi), %eax
        movl    %eax, 0x18(%edi)
        movl    (%esi), %eax
        movl    %eax, 0x1C(%edi)
        movw    $0x0202, 0x20(%edi)     # the flags: interrupts on
        movw    ProgramSegment, %ax
        movw    %ax, 0x22(%edi)         # ES
        movw    %ax, 0x24(%edi)         # DS
        movl    $0, 0x26(%edi)          # FS, GS
        movl    $0, 0x2A(%edi)          # CS:IP, unused by an interrupt
        movl    $0, 0x2E(%edi)          # SS:SP zero: the host's stack
        movzbl  %bl, %ebx               # BH zero: no controller reset
        xorl    %ecx, %ecx              # no words of the stack copied
        movw    $0x0300, %ax
        int     $0x31
        jc      2f
        movl    0x1C(%edi), %eax
        movl    %eax, (%esi)
        movl    0x10(%edi), %eax
        movl    %eax, 4(%esi)
        movl    0x18(%edi), %eax
        movl    %eax, 8(%esi)
        movl    0x14(%edi), %eax
        movl    %eax, 12(%esi)
        movl    0x04(%edi), %eax
        movl    %eax, 16(%esi)
        movl    0x00(%edi), %eax
        movl    %eax, 20(%esi)
        movb    0x20(%edi), %al
        andb    $1, %al
        movb    %al, 28(%esi)
        jmp     3f
2:      movzwl  %ax, %eax               # the host's error: a failed call
        movl    %eax, (%esi)
        movb    $1, 28(%esi)
3:      popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        ret

# The exception handlers' entries: 8 bytes each, the exception pushed.
        .balign 8
DpmiExceptionStubs:
        .set    exception, 0
        .rept   15
        .balign 8
        pushl   $exception
        jmp     DpmiException
        .set    exception, exception + 1
        .endr

# The host calls the handler on a stack of its own: its return address,
# the error code, then the faulting EIP, CS, EFLAGS, ESP and SS, which the
# handler may change. The exception and its EIP are kept, and the program
# is resumed at the report, on the report's own stack.
DpmiException:
        pushl   %eax
        pushl   %ds
        movw    %cs:DataSelector, %ax
        movw    %ax, %ds
        movl    8(%esp), %eax
        movl    %eax, ExceptionVector
        movl    0x18(%esp), %eax
        movl    %eax, ExceptionEip
        movl    $DpmiReport, 0x18(%esp)
        movzwl  CodeSelector, %eax
        movl    %eax, 0x1C(%esp)
        movl    $ExceptionStackTop, 0x24(%esp)
        movzwl  DataSelector, %eax
        movl    %eax, 0x28(%esp)
        popl    %ds
        popl    %eax
        addl    $4, %esp
        lretl

DpmiReport:
        movw    %ss, %ax
        movw    %ax, %ds
        movw    %ax, %es
        xorl    %ebp, %ebp
        call    ReportException
1:      jmp     1b

        .section .rodata
HostLine:
        .ascii  "COUNTL32: the DPMI host refused a service the program needs\r\n"
HostLineEnd:

        .bss
        .balign 4
DpmiEntry:
        .space  4
FarJump:
        .space  6
DpmiPrivateParagraphs:
        .space  2
CodeSelector:
        .space  2
DataSelector:
        .space  2
DescriptorPrivilege:
        .space  1
        .balign 4
Limit:
        .space  4
LowMapping:
        .space  4
        .globl  LowMemoryOffset
LowMemoryOffset:
        .space  4
DpmiCall:
        .space  0x32

        .section .note.GNU-stack,"",@progbits
