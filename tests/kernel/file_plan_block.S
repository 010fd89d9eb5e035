/*
 * The file plan block (file_plan.h), empty as built: magic and size only,
 * so that tools/make-uefi-test-kernel can find it in the flat binary.
 */
#include "file_plan.h"

	.section .rodata.file_plan, "a", %progbits
	.balign 4
	.global file_plan_block
	.hidden file_plan_block
	.type file_plan_block, %object
file_plan_block:
	.word	FILE_PLAN_MAGIC
	.word	FILE_PLAN_SIZE
	.space	FILE_PLAN_SIZE - 8, 0
	.size file_plan_block, . - file_plan_block
