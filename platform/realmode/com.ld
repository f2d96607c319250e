/* SPDX-License-Identifier: MIT */
/* COUNTL.COM, tiny model: one segment, the image at offset 0100h after the
   program segment prefix, code, constants and data in one piece, then the
   uninitialised data, which the stub clears. The ELF image keeps the same
   addresses and its debugging information, so that a reported location is
   the address addr2line takes for it. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

/* The stack below the top of the segment that the data area leaves free. */
__stack_reserve = 0x2000;

SECTIONS
{
    . = 0x100;
    .text : {
        KEEP(*(.text.entry))
        *(.text .text.*)
    }
    __text_end = .;
    .rodata : { *(.rodata .rodata.*) }
    __data_start = .;
    .data : { *(.data .data.* .data.rel.ro .data.rel.ro.*) }
    /* The stub runs no constructors: none may exist. */
    .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
    __image_end = .;
    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(16);
        __bss_end = .;
    }
    __memory_needed = __bss_end + __stack_reserve;

    /DISCARD/ : { *(.comment) *(.note.*) *(.eh_frame*) *(.gnu.hash) *(.interp) }
}

ASSERT(SIZEOF(.init_array) == 0, "COUNTL.COM has no constructors to run")
ASSERT(__image_end - 0x100 <= 20480, "COUNTL.COM must stay within 20 KiB")
ASSERT(__memory_needed <= 0xFFFE, "the data and the stack must fit the segment")
ASSERT(BiosDataCopy >= 0x400 && BiosDataCopy + 0xC00 <= 0x10000,
       "the low-memory mapping must stay inside the segment")
