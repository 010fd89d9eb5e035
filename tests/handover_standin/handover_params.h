/*
 * The hand-over stand-in's memory map and the parameter block that the test
 * driver places for it (tests/system/handover/handover_cases.py writes the
 * same layout). The stand-in runs on -M virt, RAM from 0x40000000, at least
 * 512 MiB; it sits high in RAM, below its parameter block.
 *
 *   0x00 magic         PARAMS_MAGIC
 *   0x04 image         load address of the boot image
 *   0x08 entry_offset  uefi_handover_entry's offset in the image
 *   0x0c kernel        kernel destination, handed over in r0
 *   0x10 tree          where the stand-in writes its device tree (r1)
 *   0x14 mode          the mode of the call, 0x13 SVC or 0x1a HYP: the mode
 *                      QEMU starts the stand-in in (virtualization=on: HYP)
 *   0x18 mmu           1: identity map, MMU and caches on (in HYP: the HYP
 *                      MMU, long descriptors); 0: left off
 *   0x1c masks         SVC only: the CPSR A, I and F bits left for the call
 *   0x20 hsctlr_te     HYP only, 1: HSCTLR.TE set, as a Thumb-built firmware
 *                      leaves it
 */
#ifndef HANDOVER_PARAMS_H
#define HANDOVER_PARAMS_H

#define HANDOVER_STANDIN_BASE 0x5e000000
#define HANDOVER_PARAMS 0x5fff0000
#define PARAMS_MAGIC 0x49534f48 /* "HOSI" in file order */

#ifndef __ASSEMBLER__
#include <stddef.h>
#include <stdint.h>

struct handover_params {
    uint32_t magic;
    uint32_t image;
    uint32_t entry_offset;
    uint32_t kernel;
    uint32_t tree;
    uint32_t mode;
    uint32_t mmu;
    uint32_t masks;
    uint32_t hsctlr_te;
};

static_assert(offsetof(handover_params, entry_offset) == 0x08);
static_assert(offsetof(handover_params, mode) == 0x14);
static_assert(offsetof(handover_params, masks) == 0x1c);
static_assert(sizeof(handover_params) == 0x24);
#endif

#endif
