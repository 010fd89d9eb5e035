// The checks of the files the UEFI loader handed over, driven by the file
// plan block (file_plan.h): the initial RAM disk's configuration table and
// the device tree loaded from a file. They do nothing unless the plan is
// active.
#ifndef TEST_KERNEL_FILE_CHECKS_H
#define TEST_KERNEL_FILE_CHECKS_H

#include "check_report.h"
#include "entry_state.h"

void check_file_plan(check_report &report, const entry_state &state);

#endif
