/* SPDX-License-Identifier: MIT */
/* COUNTL32.COM: DOS loads it at offset 0100h of the segment its program
   segment prefix starts. The loader's 16-bit code and the 32-bit program
   share one set of offsets: the protected-mode segments are based at the
   prefix, so an EIP is the address addr2line takes in the ELF image. The
   image, its data, the transfer buffer and the stack stay inside the first
   64 KB, where real-mode DOS and the BIOS reach them; the heap lies above
   1 MB. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

/* The stack below the top of the segment that the data leaves free. */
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
    /* The loader runs no constructors: none may exist. */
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

ASSERT(SIZEOF(.init_array) == 0, "COUNTL32.COM has no constructors to run")
ASSERT(__image_end - 0x100 <= 20480, "COUNTL32.COM must stay within 20 KiB")
ASSERT(__memory_needed <= 0xFFFE, "the data and the stack must fit the first 64 KB")
