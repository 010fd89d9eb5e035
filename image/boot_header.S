/*
 * The first 4 KiB of the image: the instructions a boot loader enters at
 * byte 0, the boot header words, and the PE/COFF header through which UEFI
 * firmware sees the same file as an EFI application. Values marked computed
 * come from the linker script (image.ld).
 */
	.syntax unified
	.arm
#include "boot_constants.h"

	.section .text.boot_header, "ax", %progbits
	.global boot_loader_entry
	.type boot_loader_entry, %function
boot_loader_entry:
	/* "MZ" as the first two bytes; the second EOR undoes the first. */
	.word	0xe2255a4d			@ eor r5, r5, #0x4d000
	.word	0xe2255a4d
	.rept	6
	.word	0xe1a00000			@ mov r0, r0
	.endr
	b	startup_entry			@ at 0x20
	.size boot_loader_entry, . - boot_loader_entry

boot_header:
	.word	BOOT_MAGIC			@ 0x24 boot_magic
	.word	0				@ 0x28 image_start
	.word	image_end			@ 0x2c image_end (computed)
	.word	BOOT_ENDIAN_FLAG		@ 0x30 endian_flag
	.word	BOOT_EXT_TABLE_MAGIC		@ 0x34 ext_table_magic
	.word	boot_ext_table			@ 0x38 ext_table_offset (computed)
	.word	pe_header - boot_loader_entry	@ 0x3c pe_header_offset

pe_header:
	.ascii	"PE\0\0"
	.short	0x1c2				@ Machine
	.short	2				@ NumberOfSections
	.word	0, 0, 0				@ TimeDateStamp, symbols
	.short	optional_header_end - optional_header	@ SizeOfOptionalHeader
	.short	0x306				@ Characteristics

optional_header:
	.short	0x10b				@ PE32
	.byte	2, 0x14				@ linker version
	.word	pe_text_size			@ SizeOfCode (computed)
	.word	pe_data_virtual_size		@ SizeOfInitializedData (computed)
	.word	0				@ SizeOfUninitializedData
	.word	uefi_image_entry		@ AddressOfEntryPoint (computed)
	.word	0x1000				@ BaseOfCode
	.word	pe_data_start			@ BaseOfData (computed)
	.word	0				@ ImageBase
	.word	0x1000				@ SectionAlignment
	.word	0x200				@ FileAlignment
	.short	0, 0				@ operating system version
	.short	3, 0				@ image version
	.short	0, 0				@ subsystem version
	.word	0				@ Win32VersionValue
	.word	pe_size_of_image		@ SizeOfImage (computed)
	.word	0x1000				@ SizeOfHeaders
	.word	0				@ CheckSum
	.short	10				@ Subsystem: EFI application
	.short	0				@ DllCharacteristics
	.word	0, 0, 0, 0			@ stack and heap reserve, commit
	.word	0				@ LoaderFlags
	.word	6				@ NumberOfRvaAndSizes
	.rept	6
	.word	0, 0				@ no exports, imports, relocations
	.endr
optional_header_end:

	.ascii	".text\0\0\0"
	.word	pe_text_size			@ VirtualSize
	.word	0x1000				@ VirtualAddress
	.word	pe_text_size			@ SizeOfRawData
	.word	0x1000				@ PointerToRawData
	.word	0, 0				@ relocations, line numbers
	.short	0, 0
	.word	0x60000020			@ code, execute, read

	.ascii	".data\0\0\0"
	.word	pe_data_virtual_size		@ VirtualSize
	.word	pe_data_start			@ VirtualAddress
	.word	pe_data_file_size		@ SizeOfRawData
	.word	pe_data_start			@ PointerToRawData
	.word	0, 0
	.short	0, 0
	.word	0xc0000040			@ initialised data, read, write

	/* Fill: two no-ops, then zeros up to the code at 0x1000. */
	.word	0xe320f000, 0xe320f000
	.fill	0x1000 - (. - boot_loader_entry), 1, 0
