/*
 * The seed plan: what the random seed table under
 * 1ce1e5bc-7ceb-42f2-81e5-8aadf180f57b must hold. A block of its own,
 * reserved by seed_plan_block.S, found by its magic and size and filled in by
 * tools/make-uefi-test-kernel (--seed-size, --seed-tail). Left as built
 * (active 0), the check does not run. It reads the firmware's configuration
 * tables, so it needs a boot without a virtual map.
 *
 *   0x00 magic          SEED_PLAN_MAGIC
 *   0x04 plan_size      SEED_PLAN_SIZE
 *   0x08 active         1: check the table
 *   0x0c size           its expected size word; 0: there must be no table
 *   0x10 tail_size      bytes that must follow the first 32 (the fresh ones)
 *   0x14 tail           those bytes
 */
#ifndef TEST_KERNEL_SEED_PLAN_H
#define TEST_KERNEL_SEED_PLAN_H

#define SEED_PLAN_MAGIC 0x50444553 /* "SEDP" in file order */
#define SEED_PLAN_TAIL_SIZE 64
#define SEED_PLAN_SIZE (0x14 + SEED_PLAN_TAIL_SIZE)

#ifndef __ASSEMBLER__
#include <stddef.h>
#include <stdint.h>

struct seed_plan {
    uint32_t magic;
    uint32_t plan_size;
    uint32_t active;
    uint32_t size;
    uint32_t tail_size;
    uint8_t tail[SEED_PLAN_TAIL_SIZE];
};

static_assert(sizeof(seed_plan) == SEED_PLAN_SIZE);
static_assert(offsetof(seed_plan, tail) == 0x14);

extern "C" __attribute__((visibility("hidden"))) const seed_plan seed_plan_block;
#endif

#endif
