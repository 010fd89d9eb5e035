// The test kernel's checks in order, then the summary and QEMU's exit.
#include "check_report.h"
#include "entry_checks.h"
#include "tree_origin_check.h"
#include "file_checks.h"
#include "uefi_checks.h"

// Writes the entry address, then passes one report by reference through the checks, so that finish
// can sum up what they recorded. The UEFI, tree and file checks at the end take no kernel plan.
extern "C" [[noreturn]] void kernel_main(const entry_state *state, const kernel_plan *plan)
{
    // Written before the first check, so the address is seen even if a check never returns.
    text_line banner;
    banner.add("test kernel: running at ").add_hex(state->entry_address).add("\n");
    banner.write();

    check_report report;
    check_plan(report, *state, *plan);
    check_r0(report, *state, *plan);
    check_r1(report, *state, *plan);
    check_r2(report, *state, *plan);
    check_mode(report, *state, *plan);
    check_interrupt_masks(report, *state, *plan);
    check_abort_mask(report, *state, *plan);
    check_mmu_and_caches_off(report, *state, *plan);
    check_instruction_cache(report, *state, *plan);
    check_hyp_state(report, *state, *plan);
    check_page_directory(report, *state, *plan);
    check_entry_address(report, *state, *plan);
    check_crc32(report, *state, *plan);
    check_copy_probe(report, *state, *plan);
    check_uefi_handover(report, *state);
    check_tree_origin(report, *state);
    check_file_plan(report, *state);
    report_boot_cost(*state, *plan);
    // Must stay last: this function may not return.
    report.finish();
}
