// The checks of the measured boot, driven by the TPM plan (tpm_plan.h): the
// TPM event log table the loader installed, the load options' event in it,
// and PCR 9 as the TPM holds it. The lines "tpm pcr9 event: ..." and "tpm
// pcr9 bank: ..." carry the digests for the scenario driver's replay.
#ifndef TEST_KERNEL_TPM_CHECKS_H
#define TEST_KERNEL_TPM_CHECKS_H

#include "uefi_check_parts.h"

void check_tpm_measurements(check_report &report, const uefi_handover &handover);

#endif
