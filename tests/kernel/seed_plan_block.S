/*
 * The seed plan block (seed_plan.h), empty as built: magic and size only.
 */
#include "seed_plan.h"

	.section .rodata.seed_plan, "a", %progbits
	.balign 4
	.global seed_plan_block
	.hidden seed_plan_block
	.type seed_plan_block, %object
seed_plan_block:
	.word	SEED_PLAN_MAGIC
	.word	SEED_PLAN_SIZE
	.space	SEED_PLAN_SIZE - 8, 0
	.size seed_plan_block, . - seed_plan_block
