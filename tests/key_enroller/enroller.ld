/*
 * The key enroller, linked at 0: PE header, then one section with code,
 * read-only data, data and zero-initialised data (as zeros in the file),
 * padded to 4 KiB so that file and image agree.
 */
OUTPUT_FORMAT("elf32-littlearm")
OUTPUT_ARCH(arm)
ENTRY(enroller_entry)

SECTIONS
{
	. = 0;
	.text : {
		KEEP(*(.text.pe_header))
		ASSERT(. == 0x1000, "the code must start at 0x1000");
		*(.text .text.*)
		*(.rodata .rodata.*)
		*(.data .data.*)
		*(.bss .bss.*)
		*(COMMON)
		. = ALIGN(0x1000);
		enroller_end = .;
	} =0
	enroller_code_size = enroller_end - 0x1000;
	enroller_image_size = enroller_end;

	/DISCARD/ : {
		*(.ARM.exidx*) *(.ARM.extab*) *(.comment) *(.note*)
	}
	.ARM.attributes 0 : { *(.ARM.attributes) }
}
