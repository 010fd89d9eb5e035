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
void check_instruction_cache(check_report &report, const entry_state &state, const kernel_plan &plan);
// hyp_state_check.cpp: HVBAR and the HYP registers, when the plan names
// the HYP vectors.
void check_hyp_state(check_report &report, const entry_state &state, const kernel_plan &plan);
// page_directory_check.cpp: the start-up code's section table below the
// kernel, when the plan gives its flags.
void check_page_directory(check_report &report, const entry_state &state, const kernel_plan &plan);
void check_entry_address(check_report &report, const entry_state &state, const kernel_plan &plan);
void check_crc32(check_report &report, const entry_state &state, const kernel_plan &plan);
void check_copy_probe(check_report &report, const entry_state &state, const kernel_plan &plan);
// Not a check: the cycle counter since the boot loader's jump (guest
// instructions under QEMU -icount shift=0).
void report_boot_cost(const entry_state &state, const kernel_plan &plan);

#endif
