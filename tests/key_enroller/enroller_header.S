/*
 * The PE32 header of the key enroller: one section that holds code, data
 * and zero-initialised data alike, linked at 0 so that file offsets and
 * image offsets agree, no imports and no relocations (the code reaches its
 * data relative to the program counter). Sizes come from enroller.ld.
 */
	.syntax unified
	.arm

	.section .text.pe_header, "ax", %progbits
pe_dos_header:
	.ascii	"MZ"
	.fill	0x3c - 2, 1, 0
	.word	pe_signature - pe_dos_header	@ e_lfanew

pe_signature:
	.ascii	"PE\0\0"
	.short	0x1c2				@ Machine
	.short	1				@ NumberOfSections
	.word	0, 0, 0				@ TimeDateStamp, symbols
	.short	optional_header_end - optional_header
	.short	0x306				@ executable, 32-bit, stripped

optional_header:
	.short	0x10b				@ PE32
	.byte	2, 0x14				@ linker version
	.word	enroller_code_size		@ SizeOfCode
	.word	0				@ SizeOfInitializedData
	.word	0				@ SizeOfUninitializedData
	.word	enroller_entry			@ AddressOfEntryPoint
	.word	0x1000				@ BaseOfCode
	.word	0				@ BaseOfData
	.word	0				@ ImageBase
	.word	0x1000				@ SectionAlignment
	.word	0x200				@ FileAlignment
	.short	0, 0, 0, 0, 0, 0		@ operating system, image, subsystem versions
	.word	0				@ Win32VersionValue
	.word	enroller_image_size		@ SizeOfImage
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
	.word	enroller_code_size		@ VirtualSize
	.word	0x1000				@ VirtualAddress
	.word	enroller_code_size		@ SizeOfRawData
	.word	0x1000				@ PointerToRawData
	.word	0, 0				@ relocations, line numbers
	.short	0, 0
	.word	0xe0000060			@ code, initialised data, execute, read, write

	.fill	0x1000 - (. - pe_dos_header), 1, 0
