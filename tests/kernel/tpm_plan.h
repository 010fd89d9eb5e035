/*
 * The TPM plan: what a UEFI scenario expects of the measured boot. A block
 * of its own beside the UEFI plan, reserved by tpm_plan_block.S and found
 * by its magic and size; tools/make-uefi-test-kernel fills it in (--tpm)
 * and must agree with these offsets. Left as built (active 0), the TPM
 * checks do not run. They read the configuration tables, so they need a
 * boot without a virtual map (the UEFI plan's novamap).
 *
 *   0x00 magic                TPM_PLAN_MAGIC
 *   0x04 plan_size            TPM_PLAN_SIZE
 *   0x08 active               1: check the TPM event log table
 *   0x0c tpm_present          1: a TPM is there, the table must be and is
 *                             checked; 0: there must be no table
 *   0x10 initrd_event         1: the initial RAM disk's event must be in the
 *                             final events past the copy, not in the copy
 *   0x14 load_options_sha256  SHA-256 of the load options' raw bytes
 */
#ifndef TEST_KERNEL_TPM_PLAN_H
#define TEST_KERNEL_TPM_PLAN_H

#define TPM_PLAN_MAGIC 0x504d5054 /* "TPMP" in file order */
#define TPM_PLAN_SIZE 0x34

#ifndef __ASSEMBLER__
#include <stddef.h>
#include <stdint.h>

struct tpm_plan {
    uint32_t magic;
    uint32_t plan_size;
    uint32_t active;
    uint32_t tpm_present;
    uint32_t initrd_event;
    uint8_t load_options_sha256[32];
};

static_assert(sizeof(tpm_plan) == TPM_PLAN_SIZE);
static_assert(offsetof(tpm_plan, initrd_event) == 0x10);
static_assert(offsetof(tpm_plan, load_options_sha256) == 0x14);

// The block as the binary carries it (tpm_plan_block.S).
extern "C" __attribute__((visibility("hidden"))) const tpm_plan tpm_plan_block;
#endif

#endif
