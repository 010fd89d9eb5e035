// The HYP state at the kernel entry: the bits of hyp_entry_checks that the
// plan counts. Where the plan counts the GIC checks, the GIC system-register
// interface must also exist, or those checks would pass without running.
#include "cp15.h"
#include "entry_checks.h"
#include "hyp_checks.h"
#include "kernel_entry_contract.h"

namespace {

constexpr uint32_t GIC_CHECKS = HYP_CHECK_ICC_HSRE | HYP_CHECK_ICH_HCR;

}  // namespace

void check_hyp_state(check_report &report, const entry_state &state, const kernel_plan &plan)
{
    if (plan.hyp_vectors == 0)
        return;
    uint32_t failed = hyp_entry_checks(plan.hyp_vectors) & plan.hyp_checks;
    bool gic_missing = (plan.hyp_checks & GIC_CHECKS) && (read_id_pfr1() & ID_PFR1_GIC_MASK) == 0;
    text_line line;
    if ((state.cpsr & CPSR_MODE_MASK) == CPSR_MODE_HYP)
        line.add("HVBAR ").add_hex(read_hvbar()).add(", ");
    line.add("failed ").add_hex(failed).add(" of checks ").add_hex(plan.hyp_checks);
    line.add(" (expected HVBAR ").add_hex(plan.hyp_vectors).add(")");
    if (gic_missing)
        line.add(", no GIC system registers");
    report.result("HYP state", failed == 0 && !gic_missing, line);
}
