/*
 * The TPM plan block (tpm_plan.h), empty as built: magic and size only,
 * so that tools/make-uefi-test-kernel can find it in the flat binary.
 */
#include "tpm_plan.h"

	.section .rodata.tpm_plan, "a", %progbits
	.balign 4
	.global tpm_plan_block
	.hidden tpm_plan_block
	.type tpm_plan_block, %object
tpm_plan_block:
	.word	TPM_PLAN_MAGIC
	.word	TPM_PLAN_SIZE
	.space	TPM_PLAN_SIZE - 8, 0
	.size tpm_plan_block, . - tpm_plan_block
