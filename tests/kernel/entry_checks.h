// The checks of the kernel entry contract, one small routine each, every one
// reporting one line.
#ifndef TEST_KERNEL_ENTRY_CHECKS_H
#define TEST_KERNEL_ENTRY_CHECKS_H

#include "check_report.h"
#include "entry_state.h"
#include "plan.h"

void check_plan(check_report &report, const entry_state &state, const kernel_plan &plan);
void check_r0(check_report &report, const entry_state &state, const kernel_plan &plan);
void check_r1(check_report &report, const entry_state &state, const kernel_plan &plan);
void check_r2(check_report &report, const entry_state &state, const kernel_plan &plan);
void check_mode(check_report &report, const entry_state &state, const kernel_plan &plan);
void check_interrupt_masks(check_report &report, const entry_state &state, const kernel_plan &plan);
void check_abort_mask(check_report &report, const entry_state &state, const kernel_plan &plan);
void check_mmu_and_caches_off(check_report &report, const entry_state &state, const kernel_plan &plan);
void check_entry_address(check_report &report, const entry_state &state, const kernel_plan &plan);
void check_crc32(check_report &report, const entry_state &state, const kernel_plan &plan);
void check_copy_probe(check_report &report, const entry_state &state, const kernel_plan &plan);
// Not a check: the cycle counter since the boot loader's jump (guest
// instructions under QEMU -icount shift=0).
void report_boot_cost(const entry_state &state, const kernel_plan &plan);

#endif
