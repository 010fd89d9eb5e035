/*
 * The UEFI plan: what a scenario that boots through the UEFI loader expects
 * the loader to have handed over. A second block beside the entry plan,
 * reserved in read-only data by uefi_plan_block.S and found by its magic and
 * size; tools/make-uefi-test-kernel fills it in after make-test-kernel and
 * must agree with these offsets. Left as built (active 0), the UEFI checks
 * do not run, so boots by other ways in are unaffected.
 *
 *   0x00 magic             UEFI_PLAN_MAGIC
 *   0x04 plan_size         UEFI_PLAN_SIZE
 *   0x08 active            1: the boot came through the UEFI loader
 *   0x0c bootargs_present  1: /chosen "bootargs" must equal bootargs;
 *                          0: there must be none
 *   0x10 novamap           1: no virtual map was set, so the firmware's
 *                          tables are at physical addresses (and are
 *                          checked); 0: runtime regions carry the assigned
 *                          virtual addresses
 *   0x14 bootargs          the expected text, NUL-terminated
 */
#ifndef TEST_KERNEL_UEFI_PLAN_H
#define TEST_KERNEL_UEFI_PLAN_H

#define UEFI_PLAN_MAGIC 0x50464555 /* "UEFP" in file order */
#define UEFI_PLAN_BOOTARGS_SIZE 0x200
#define UEFI_PLAN_SIZE (0x14 + UEFI_PLAN_BOOTARGS_SIZE)

#ifndef __ASSEMBLER__
#include <stddef.h>
#include <stdint.h>

struct uefi_plan {
    uint32_t magic;
    uint32_t plan_size;
    uint32_t active;
    uint32_t bootargs_present;
    uint32_t novamap;
    char bootargs[UEFI_PLAN_BOOTARGS_SIZE];
};

static_assert(sizeof(uefi_plan) == UEFI_PLAN_SIZE);
static_assert(offsetof(uefi_plan, novamap) == 0x10);
static_assert(offsetof(uefi_plan, bootargs) == 0x14);

// The block as the binary carries it (uefi_plan_block.S). Defined outside
// C++, so the compiler cannot fold the values that the tool patches in.
extern "C" __attribute__((visibility("hidden"))) const uefi_plan uefi_plan_block;
#endif

#endif
