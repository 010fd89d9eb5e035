/*
 * The UEFI plan block (uefi_plan.h), empty as built: magic and size only,
 * so that tools/make-uefi-test-kernel can find it in the flat binary.
 */
#include "uefi_plan.h"

	.section .rodata.uefi_plan, "a", %progbits
	.balign 4
	.global uefi_plan_block
	.hidden uefi_plan_block
	.type uefi_plan_block, %object
uefi_plan_block:
	.word	UEFI_PLAN_MAGIC
	.word	UEFI_PLAN_SIZE
	.space	UEFI_PLAN_SIZE - 8, 0
	.size uefi_plan_block, . - uefi_plan_block
