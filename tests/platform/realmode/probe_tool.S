# SPDX-License-Identifier: MIT
# PROBE.COM, the tests' own look into the DOS machine: the text screen
# (page 0) and the timer-tick vector.
#   PROBE PCrrcc  clear the screen (blanks in attribute 07h), cursor at row rr, column cc
#   PROBE PFrrcc  fill row y with the letter 'A' + y in attribute 1Eh, cursor at rr, cc
#   PROBE Dname   write the 4000 bytes of B800:0000 and the cursor's row and column to name
#   PROBE Vname   write what a program takes of the machine and must give
#                 back to name: the vector of interrupt 1Ch (offset,
#                 segment), and from the XMS driver the largest free block
#                 and the total free (in KB) and the A20 state, or zeros
#                 where there is no driver
# Ends with status 0, or 1 on a command it does not know or a file it cannot write.

        .code16
        .text
        .globl  _start
_start:
        cld
        movw    $0x81, %si
1:      lodsb                           # skip the blanks before the command
        cmpb    $' ', %al
        je      1b
        cmpb    $'P', %al
        je      Prepare
        cmpb    $'D', %al
        je      Dump
        cmpb    $'V', %al
        je      Vector
Fail:   movw    $0x4C01, %ax
        int     $0x21

Prepare:
        movb    (%si), %bl              # C or F
        movw    $0x0720, %ax            # a blank in attribute 07h
        movb    $0, %bh                 # the row
        pushw   $0xB800
        popw    %es
        xorw    %di, %di
2:      cmpb    $'F', %bl
        jne     3f
        movb    %bh, %al
        addb    $'A', %al
        movb    $0x1E, %ah
3:      movw    $80, %cx
        rep stosw
        incb    %bh
        cmpb    $25, %bh
        jb      2b
        pushw   %ds
        popw    %es
        movb    1(%si), %al             # the row's digits
        movb    2(%si), %ah
        callw   TwoDigits
        movb    %al, %dh
        movb    3(%si), %al             # the column's digits
        movb    4(%si), %ah
        callw   TwoDigits
        movb    %al, %dl
        movb    $0x02, %ah
        movb    $0, %bh
        int     $0x10
        movw    $0x4C00, %ax
        int     $0x21

# AL, AH: two decimal digits; AL: their value.
TwoDigits:
        subb    $'0', %al
        subb    $'0', %ah
        movb    %ah, %ch
        movb    $10, %cl
        mulb    %cl                     # AX = AL * 10
        addb    %ch, %al
        ret

Dump:
        callw   CreateNamed
        pushw   %ds
        pushw   $0xB800
        popw    %ds
        xorw    %dx, %dx
        movw    $4000, %cx
        movb    $0x40, %ah
        int     $0x21
        popw    %ds
        jc      Fail
        pushw   %bx
        movb    $0x03, %ah              # the cursor: DH row, DL column
        movb    $0, %bh
        int     $0x10
        popw    %bx
        movb    %dh, Cursor
        movb    %dl, Cursor+1
        movw    $Cursor, %dx
        movw    $2, %cx
        jmp     WriteAndEnd

# Opens the file named from SI to the carriage return for writing: BX.
CreateNamed:
        movw    %si, %dx
5:      lodsb
        cmpb    $0x0D, %al
        jne     5b
        movb    $0, -1(%si)
        movb    $0x3C, %ah
        xorw    %cx, %cx
        int     $0x21
        jc      Fail
        movw    %ax, %bx
        ret

Vector:
        callw   CreateNamed
        pushw   %bx
        movw    $0x351C, %ax            # ES:BX
        int     $0x21
        movw    %bx, Found
        movw    %es, Found+2
        pushw   %ds
        popw    %es
        movw    $0x4300, %ax            # an XMS driver: AL = 80h
        int     $0x2F
        cmpb    $0x80, %al
        jne     6f
        movw    $0x4310, %ax            # its entry: ES:BX
        int     $0x2F
        movw    %bx, XmsEntry
        movw    %es, XmsEntry+2
        pushw   %ds
        popw    %es
        movb    $0x08, %ah              # free memory: AX largest, DX total
        xorb    %bl, %bl
        lcallw  *XmsEntry
        movw    %ax, Found+4
        movw    %dx, Found+6
        movb    $0x07, %ah              # the A20 state: AX 1 when enabled
        lcallw  *XmsEntry
        movw    %ax, Found+8
6:      popw    %bx
        movw    $Found, %dx
        movw    $10, %cx

# Writes CX bytes from DX to the file BX, closes it and ends with status 0.
WriteAndEnd:
        movb    $0x40, %ah
        int     $0x21
        jc      Fail
        movb    $0x3E, %ah
        int     $0x21
        movw    $0x4C00, %ax
        int     $0x21

        .data
Cursor: .byte   0, 0
Found:  .word   0, 0, 0, 0, 0
XmsEntry:
        .word   0, 0

        .section .note.GNU-stack,"",@progbits
