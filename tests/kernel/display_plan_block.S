/*
 * The display plan block (display_plan.h), empty as built: magic and size
 * only, so that tools/make-uefi-test-kernel can find it in the flat binary.
 */
#include "display_plan.h"

	.section .rodata.display_plan, "a", %progbits
	.balign 4
	.global display_plan_block
	.hidden display_plan_block
	.type display_plan_block, %object
display_plan_block:
	.word	DISPLAY_PLAN_MAGIC
	.word	DISPLAY_PLAN_SIZE
	.space	DISPLAY_PLAN_SIZE - 8, 0
	.size display_plan_block, . - display_plan_block
