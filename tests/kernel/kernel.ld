/*
 * The test kernel, linked at 0 and run wherever it is unpacked: a flat
 * binary entered at its first byte. Its stack and capture area are part of
 * the binary, so the unpacked size is exactly the file's size.
 */
OUTPUT_FORMAT("elf32-littlearm")
OUTPUT_ARCH(arm)
ENTRY(kernel_entry)

SECTIONS
{
	. = 0;
	.text : {
		KEEP(*(.text.entry))
		*(.text .text.*)
	}
	.rodata : { *(.rodata .rodata.*) }
	.data : {
		*(.data .data.*)
		KEEP(*(.kernel_stack))
	}
	.bss : { *(.bss .bss.*) *(COMMON) }
	.got : { *(.got .got.*) }
	/DISCARD/ : { *(.ARM.exidx*) *(.ARM.extab*) *(.comment) *(.note*) }
}

ASSERT(kernel_entry == 0, "the kernel must start with its entry branch")
ASSERT(SIZEOF(.bss) == 0, "no zero-initialised data: the binary is all the kernel has")
ASSERT(SIZEOF(.got) == 0, "no global offset table: the kernel runs unrelocated anywhere")
