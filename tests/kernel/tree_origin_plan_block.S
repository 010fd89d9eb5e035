/*
 * The tree-origin plan block (tree_origin_plan.h), empty as built: magic and
 * size only, so that tools/make-uefi-test-kernel can find it.
 */
#include "tree_origin_plan.h"

	.section .rodata.tree_origin_plan, "a", %progbits
	.balign 4
	.global tree_origin_plan_block
	.hidden tree_origin_plan_block
	.type tree_origin_plan_block, %object
tree_origin_plan_block:
	.word	TREE_ORIGIN_PLAN_MAGIC
	.word	TREE_ORIGIN_PLAN_SIZE
	.space	TREE_ORIGIN_PLAN_SIZE - 8, 0
	.size tree_origin_plan_block, . - tree_origin_plan_block
