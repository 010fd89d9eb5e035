/*
 * The plan: what one boot scenario expects the test kernel to find at its
 * entry. The block sits at PLAN_OFFSET, right behind the branch at the
 * kernel's first byte; tools/make-test-kernel fills it in before packing and
 * must agree with these offsets (it checks PLAN_MAGIC and PLAN_SIZE).
 * Plain macros for the entry code, a struct with checked offsets for C++.
 *
 *   0x00 magic            PLAN_MAGIC
 *   0x04 plan_size        PLAN_SIZE: the block's size in bytes
 *   0x08 kernel_size      bytes of the whole kernel, CRC word included
 *   0x0c entry_address    where the kernel must run (0: not checked)
 *   0x10 r1               expected r1
 *   0x14 r2               expected r2
 *   0x18 r2_any           1: any r2
 *   0x1c mode             expected CPSR mode (0x13 SVC, 0x1a HYP)
 *   0x20 a_bit            expected CPSR.A (0 or 1)
 *   0x24 a_bit_any        1: any A bit
 *   0x28 probe_address    where the image's relocated copy would hold its
 *                         extension table (0: not checked)
 *   0x2c copy_expected    1: the copy must be there, 0: it must not
 *   0x30 counter_address  cycle count the boot loader wrote right before
 *                         its jump (0: none)
 *   0x34 masks            expected CPSR I and F bits (CPSR_I_BIT, CPSR_F_BIT)
 *   0x38 masks_any        1: any I and F
 *   0x3c i_cache          expected SCTLR.I (0 or 1)
 *   0x40 i_cache_any      1: any SCTLR.I
 *   0x44 hyp_vectors      expected HVBAR (0: the HYP state is not checked)
 *   0x48 hyp_checks       the hyp_entry_checks bits that count (hyp_checks.h);
 *                         a GIC bit among them also demands the GIC
 *                         system-register interface
 *   0x4c table_flags      section flags of the page directory below the
 *                         kernel (0: the page directory is not checked)
 *   0x50 table_window     base of its cacheable 256 MiB window
 *   0x54 table_code       run-time address of the code that built it
 */
#ifndef TEST_KERNEL_PLAN_H
#define TEST_KERNEL_PLAN_H

#define PLAN_OFFSET 4
#define PLAN_MAGIC 0x4e414c50 /* "PLAN" in file order */
#define PLAN_SIZE 0x58
#define PLAN_KERNEL_SIZE 0x08
#define PLAN_COUNTER_ADDRESS 0x30

#ifndef __ASSEMBLER__
#include <stddef.h>
#include <stdint.h>

struct kernel_plan {
    uint32_t magic;
    uint32_t plan_size;
    uint32_t kernel_size;
    uint32_t entry_address;
    uint32_t r1;
    uint32_t r2;
    uint32_t r2_any;
    uint32_t mode;
    uint32_t a_bit;
    uint32_t a_bit_any;
    uint32_t probe_address;
    uint32_t copy_expected;
    uint32_t counter_address;
    uint32_t masks;
    uint32_t masks_any;
    uint32_t i_cache;
    uint32_t i_cache_any;
    uint32_t hyp_vectors;
    uint32_t hyp_checks;
    uint32_t table_flags;
    uint32_t table_window;
    uint32_t table_code;
};

static_assert(sizeof(kernel_plan) == PLAN_SIZE);
static_assert(offsetof(kernel_plan, kernel_size) == PLAN_KERNEL_SIZE);
static_assert(offsetof(kernel_plan, mode) == 0x1c);
static_assert(offsetof(kernel_plan, probe_address) == 0x28);
static_assert(offsetof(kernel_plan, counter_address) == PLAN_COUNTER_ADDRESS);
static_assert(offsetof(kernel_plan, masks) == 0x34);
static_assert(offsetof(kernel_plan, hyp_vectors) == 0x44);
static_assert(offsetof(kernel_plan, table_code) == 0x54);
#endif

#endif
