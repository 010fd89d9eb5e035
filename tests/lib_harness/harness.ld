/*
 * The division harness at 0 on QEMU's "none" machine (RAM from 0): the
 * exception vectors first. The driver's case table lies at 1 MiB.
 */
OUTPUT_FORMAT("elf32-littlearm")
OUTPUT_ARCH(arm)
ENTRY(harness_reset)

SECTIONS
{
	. = 0;
	.text : {
		KEEP(*(.vectors))
		*(.text .text.*)
	}
	.rodata : { *(.rodata .rodata.*) }
	.data : { *(.data .data.*) }
	.bss (NOLOAD) : {
		*(.bss .bss.*) *(COMMON)
		. = ALIGN(8);
		. += 0x4000;
		harness_stack_top = .;
	}
	/DISCARD/ : { *(.ARM.exidx*) *(.ARM.extab*) *(.comment) *(.note*) }
}

ASSERT(harness_reset == 0, "the vectors must come first")
ASSERT(harness_stack_top <= 0x100000, "the harness must stay below the case table")
