/*
 * The tree-origin plan: which tree the kernel must have been handed, told by
 * a string property of the tree's root node that only that tree carries (a
 * scenario marks the firmware's tree, for instance, so that a tree the
 * loader made empty or read from a file shows). A block of its own beside
 * the other plans, reserved by tree_origin_plan_block.S and found by its
 * magic and size; tools/make-uefi-test-kernel --root-property fills it in
 * and must agree with these offsets. Left as built (active 0), the check
 * does not run.
 *
 *   0x00 magic      TREE_ORIGIN_PLAN_MAGIC
 *   0x04 plan_size  TREE_ORIGIN_PLAN_SIZE
 *   0x08 active     1: check the property
 *   0x0c name       the root property's name, NUL-terminated
 *   0x4c value      the string it must hold, NUL-terminated
 */
#ifndef TEST_KERNEL_TREE_ORIGIN_PLAN_H
#define TEST_KERNEL_TREE_ORIGIN_PLAN_H

#define TREE_ORIGIN_PLAN_MAGIC 0x504f5254 /* "TROP" in file order */
#define TREE_ORIGIN_TEXT_SIZE 0x40
#define TREE_ORIGIN_PLAN_SIZE (0x0c + 2 * TREE_ORIGIN_TEXT_SIZE)

#ifndef __ASSEMBLER__
#include <stddef.h>
#include <stdint.h>

struct tree_origin_plan {
    uint32_t magic;
    uint32_t plan_size;
    uint32_t active;
    char name[TREE_ORIGIN_TEXT_SIZE];
    char value[TREE_ORIGIN_TEXT_SIZE];
};

static_assert(sizeof(tree_origin_plan) == TREE_ORIGIN_PLAN_SIZE);
static_assert(offsetof(tree_origin_plan, name) == 0x0c);
static_assert(offsetof(tree_origin_plan, value) == 0x4c);

// Defined outside C++, so the compiler cannot fold what the tool patches in.
extern "C" __attribute__((visibility("hidden"))) const tree_origin_plan tree_origin_plan_block;
#endif

#endif
