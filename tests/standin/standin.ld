/*
 * The boot-loader stand-in, linked and loaded at STANDIN_BASE: a flat
 * binary whose first byte is its reset entry. Its stacks are part of the
 * binary, so nothing outside the file needs clearing.
 */
OUTPUT_FORMAT("elf32-littlearm")
OUTPUT_ARCH(arm)
ENTRY(standin_start)

SECTIONS
{
	. = 0x0ff00000;		/* STANDIN_BASE, standin_params.h */
	.text : {
		KEEP(*(.text.start))
		*(.text .text.*)
	}
	.rodata : { *(.rodata .rodata.*) }
	.data : {
		*(.data .data.*)
		KEEP(*(.standin_stack))
	}
	.bss : { *(.bss .bss.*) *(COMMON) }
	/DISCARD/ : { *(.ARM.exidx*) *(.ARM.extab*) *(.comment) *(.note*) }
}

ASSERT(standin_start == 0x0ff00000, "the reset entry must be the first byte")
ASSERT(SIZEOF(.bss) == 0, "no zero-initialised data: nothing clears it")
ASSERT(. <= 0x0fff0000 /* STANDIN_PARAMS */, "the stand-in must end below its parameter block")
