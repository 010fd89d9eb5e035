// Whether the tree in r2 is the one the tree-origin plan names
// (tree_origin_plan.h); does nothing unless the plan is active.
#ifndef TEST_KERNEL_TREE_ORIGIN_CHECK_H
#define TEST_KERNEL_TREE_ORIGIN_CHECK_H

#include "check_report.h"
#include "entry_state.h"

void check_tree_origin(check_report &report, const entry_state &state);

#endif
