/*
 * The hand-over stand-in, an ELF that QEMU loads (-kernel) at
 * HANDOVER_STANDIN_BASE and zero-fills behind its file contents.
 */
OUTPUT_FORMAT("elf32-littlearm")
OUTPUT_ARCH(arm)
ENTRY(standin_start)

SECTIONS
{
	. = 0x5e000000;		/* HANDOVER_STANDIN_BASE, handover_params.h */
	.text : {
		KEEP(*(.text.start))
		*(.text .text.*)
	}
	.rodata : { *(.rodata .rodata.*) }
	.data : { *(.data .data.*) }
	.bss : { *(.bss .bss.*) *(COMMON) }
	/DISCARD/ : { *(.ARM.exidx*) *(.ARM.extab*) *(.comment) *(.note*) }
}

ASSERT(. <= 0x5fff0000 /* HANDOVER_PARAMS */, "the stand-in must end below its parameter block")
