/*
 * The boot image, linked at 0: every offset is at once file offset and link
 * address. One file for boot loaders (entered at byte 0) and for UEFI
 * firmware (a PE32 image with .text and .data).
 *
 *   0x0      first instructions, boot header, PE/COFF header, fill
 *   0x1000   code: start-up path first, then the cache routines and the
 *            HYP exit in the order the relocation and the hand-over need
 *            read-only data (boot_ext_table first), the XZ payload and its
 *            unpacked length; zeros to the next 4 KiB  = end of .text
 *   .data    global offset table, the UEFI loader's globals; padded to
 *            0x200 = image_end, the end of the file
 *   then     zero-initialised data, the 4 KiB stack, the 64 KiB heap
 */
OUTPUT_FORMAT("elf32-littlearm")
OUTPUT_ARCH(arm)
ENTRY(boot_loader_entry)

STACK_SIZE = 0x1000;
HEAP_SIZE = 0x10000;

SECTIONS
{
	. = 0;
	.text : {
		KEEP(*(.text.boot_header))
		ASSERT(. == 0x1000, "the code must start at 0x1000");
		KEEP(*(.text.startup_path))
		KEEP(*(.text.cache_enable_block))
		cache_stretch_start = .;
		KEEP(*(.text.cache_dispatch_block))
		cache_clean_reach_end = .;
		KEEP(*(SORT(.text.hyp_exit_block.*)))
		KEEP(*(.text.handover_entry))
		cache_stretch_end = .;
		*(.text .text.*)
		. = ALIGN(4);
		rodata_start = .;
		KEEP(*(.rodata.boot_ext_table))
		*(.rodata .rodata.*)
		. = ALIGN(4);
		payload_start = .;
		KEEP(*(.payload))
		payload_end = .;
		/* Zeros, not no-ops, from the size word to the end of .text. */
		FILL(0);
		. = ALIGN(0x1000);
		text_end = .;
	} =0x00f020e3  /* the A32 no-op 0xe320f000, in file byte order */

	.data : {
		global_offset_table = .;
		*(.got)
		global_offset_table_end = .;
		/* The linker's three reserved words, unused without a dynamic
		 * linker; code finds the table relative to them. */
		*(.got.plt)
		*(.data .data.*)
		. = ALIGN(0x200);
		image_end = .;
	}

	.bss (NOLOAD) : {
		zero_data_start = .;
		*(.bss .bss.*)
		*(COMMON)
		. = ALIGN(16);
		zero_data_end = .;
		. += STACK_SIZE;
		stack_top = .;
		. += HEAP_SIZE;
		heap_area_end = .;
	}

	/* PE/COFF values. .data's virtual extent reaches over the heap as well,
	 * so that firmware reserves the heap with the image. */
	pe_text_size = text_end - 0x1000;
	pe_data_start = text_end;
	pe_data_file_size = image_end - text_end;
	pe_data_virtual_size = ALIGN(heap_area_end - text_end, 0x200);
	pe_size_of_image = pe_data_start + pe_data_virtual_size;

	/DISCARD/ : {
		*(.ARM.exidx*) *(.ARM.extab*) *(.comment) *(.note*)
	}
	.ARM.attributes 0 : { *(.ARM.attributes) }
	/* Anything else (constructor tables above all) becomes an orphan
	 * section, which the image check rejects. */
}

/* The relocation cleans the copy while it still runs in the image as loaded;
 * the copy can start as low as startup_unpack_and_boot + 0x802 and overwrite
 * everything above, so the clean must lie wholly below that. */
ASSERT(cache_clean_reach_end <= startup_unpack_and_boot + 0x802,
       "the cache clean routines must end within 0x802 bytes of startup_unpack_and_boot")
ASSERT(startup_hyp_vectors % 32 == 0, "startup_hyp_vectors must be 32-byte aligned")
ASSERT(hyp_stub_vectors % 32 == 0, "hyp_stub_vectors must be 32-byte aligned")
ASSERT(startup_restart < startup_relocate && startup_relocate < startup_unpack_and_boot
       && startup_unpack_and_boot < startup_layout_table, "start-up path out of order")
