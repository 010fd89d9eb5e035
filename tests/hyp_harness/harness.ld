/* The harness as QEMU loads a raw -kernel binary on virt: at RAM base +
 * 0x10000. */
OUTPUT_FORMAT("elf32-littlearm")
OUTPUT_ARCH(arm)
ENTRY(_start)

SECTIONS
{
	. = 0x40010000;
	.text : {
		KEEP(*(.text.start))
		*(.text .text.*)
	}
	.rodata : { *(.rodata .rodata.*) }
	.data : { *(.data .data.*) }
	.bss (NOLOAD) : {
		. = ALIGN(8);
		__bss_start = .;
		*(.bss .bss.*) *(COMMON)
		. = ALIGN(8);
		__bss_end = .;
	}
	/DISCARD/ : { *(.ARM.exidx*) *(.ARM.extab*) *(.comment) *(.note*) }
}

ASSERT(_start == 0x40010000, "the harness must start with _start")
ASSERT(hyp_stub_vectors % 32 == 0, "hyp_stub_vectors must be 32-byte aligned")
ASSERT(startup_hyp_vectors % 32 == 0, "startup_hyp_vectors must be 32-byte aligned")
