/*
 * The extension table for boot loaders: one "BXTV" record with where the
 * unpacked length lies, the kernel's zero-initialised data size, the text
 * offset and the heap size. Nothing in the image reads it.
 */
#include "boot_constants.h"

	.section .rodata.boot_ext_table, "a", %progbits
	.balign 4
	.global boot_ext_table
boot_ext_table:
	.word	6
	.ascii	"BXTV"
	.word	payload_unpacked_size
	.word	kernel_bss_size			@ from the packing step
	.word	KERNEL_TEXT_OFFSET
	.word	HEAP_SIZE
	.word	0
