/* SPDX-License-Identifier: MIT */
/* A test tool as a .COM program: one segment, the image at 0100h. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)
SECTIONS
{
    . = 0x100;
    .text : { *(.text .text.*) }
    .data : { *(.rodata .rodata.* .data .data.*) }
    /DISCARD/ : { *(.comment) *(.note.*) *(.eh_frame*) }
}
