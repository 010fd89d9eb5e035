// The checks of what the UEFI loader hands over to the kernel, driven by
// the UEFI plan block (uefi_plan.h); they do nothing unless the plan is
// active.
#ifndef TEST_KERNEL_UEFI_CHECKS_H
#define TEST_KERNEL_UEFI_CHECKS_H

#include "check_report.h"
#include "entry_state.h"

void check_uefi_handover(check_report &report, const entry_state &state);

#endif
