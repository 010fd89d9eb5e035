/*
 * The boot-loader stand-in's memory map and the parameter block the test
 * driver places for it (tests/system/boot/boot_scenarios.py writes the same
 * layout). The stand-in runs on -M none with RAM from 0 and at least
 * 256 MiB, high in RAM where no scenario puts an image or a kernel.
 *
 *   0x00 magic        PARAMS_MAGIC
 *   0x04 image        load address of the boot image (entered at its byte 0)
 *   0x08 mode         CPSR mode to enter it in (0x10 usr ... 0x1f sys,
 *                     0x16 mon, 0x1a hyp)
 *   0x0c r1, 0x10 r2  the registers it gets
 *   0x14 a_bit        1: CPSR.A set at the entry
 *   0x18 fill_size    bytes of garbage written from the image's end (its
 *                     zero-initialised data, stack and heap)
 *   0x1c counter      written by the stand-in: the cycle counter right
 *                     before the jump
 */
#ifndef STANDIN_PARAMS_H
#define STANDIN_PARAMS_H

#define STANDIN_BASE 0x0ff00000
#define STANDIN_PARAMS 0x0fff0000
#define PARAMS_MAGIC 0x4e445453 /* "STDN" in file order */

#define PARAMS_IMAGE 0x04
#define PARAMS_MODE 0x08
#define PARAMS_R1 0x0c
#define PARAMS_R2 0x10
#define PARAMS_A_BIT 0x14
#define PARAMS_FILL_SIZE 0x18
#define PARAMS_COUNTER 0x1c

/* The garbage: an undefined instruction (UDF #0), so that running into the
 * filled area traps at once. */
#define FILL_PATTERN 0xe7f000f0

#ifndef __ASSEMBLER__
#include <stddef.h>
#include <stdint.h>

struct standin_params {
    uint32_t magic;
    uint32_t image;
    uint32_t mode;
    uint32_t r1;
    uint32_t r2;
    uint32_t a_bit;
    uint32_t fill_size;
    uint32_t counter;
};

static_assert(offsetof(standin_params, image) == PARAMS_IMAGE);
static_assert(offsetof(standin_params, mode) == PARAMS_MODE);
static_assert(offsetof(standin_params, a_bit) == PARAMS_A_BIT);
static_assert(offsetof(standin_params, fill_size) == PARAMS_FILL_SIZE);
static_assert(offsetof(standin_params, counter) == PARAMS_COUNTER);
#endif

#endif
