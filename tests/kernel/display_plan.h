/*
 * The display plan: what a scenario with a graphics device expects of the
 * display information table that the UEFI loader installs. A block of its
 * own, reserved in read-only data by display_plan_block.S and found by its
 * magic and size; tools/make-uefi-test-kernel --display fills it in and
 * must agree with these offsets. Left as built (active 0), the check does
 * not run.
 *
 *   0x00 magic          DISPLAY_PLAN_MAGIC
 *   0x04 plan_size      DISPLAY_PLAN_SIZE
 *   0x08 active         1: check the table
 *   0x0c table_present  1: the table must describe the mode below;
 *                       0: there must be no table
 *   0x10 width, height, depth, line_length (u32 each)
 *   0x20 the colour fields in the table's order: red size, red position,
 *        green size and position, blue, reserved (u8 each)
 *   0x28 wait_uart      when not 0: a PL011 whose receiver the kernel waits
 *                       on after drawing the pattern, so that the scenario
 *                       can take its screen dump first
 */
#ifndef TEST_KERNEL_DISPLAY_PLAN_H
#define TEST_KERNEL_DISPLAY_PLAN_H

#define DISPLAY_PLAN_MAGIC 0x50505344 /* "DSPP" in file order */
#define DISPLAY_PLAN_SIZE 0x2c

#ifndef __ASSEMBLER__
#include <stddef.h>
#include <stdint.h>

struct display_plan {
    uint32_t magic;
    uint32_t plan_size;
    uint32_t active;
    uint32_t table_present;
    uint32_t width;
    uint32_t height;
    uint32_t depth;
    uint32_t line_length;
    uint8_t colours[8];
    uint32_t wait_uart;
};

static_assert(sizeof(display_plan) == DISPLAY_PLAN_SIZE);
static_assert(offsetof(display_plan, colours) == 0x20);
static_assert(offsetof(display_plan, wait_uart) == 0x28);

// Defined outside C++, so the compiler cannot fold the values that the
// tool patches in.
extern "C" __attribute__((visibility("hidden"))) const display_plan display_plan_block;
#endif

#endif
