// A TPM 2.0 command through the TIS registers of locality 0 (TCG PC Client
// Platform TPM Profile), polled, with the MMU off: enough to read one PCR.
#ifndef TEST_KERNEL_TPM_TIS_H
#define TEST_KERNEL_TPM_TIS_H

#include <stdint.h>

// The MMIO window of the device tree's "tcg,tpm-tis-mmio" node, translated
// through its parents' ranges; 0 when there is none.
uint32_t find_tis_window(const void *fdt);

// TPM2_PCR_Read of the SHA-256 bank's PCR pcr into digest. Returns nullptr on
// success, else what went wrong.
const char *read_sha256_pcr(uint32_t window, uint32_t pcr, uint8_t digest[32]);

#endif
