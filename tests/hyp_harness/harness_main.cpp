// The HYP stub under test, in the order the start-up code uses it: installed
// in HYP mode over deliberately dirty HYP state, the HYP exit with the HYP
// MMU on, then SVC mode and every request of the protocol.
#include "check_report.h"
#include "harness.h"
#include "harness_expect.h"
#include "harness_hyp.h"
#include "hyp_checks.h"
#include "kernel_entry_contract.h"

namespace {

// The answer an unknown request must leave in r0. The same number is also sent as a request below,
// so for that one request an untouched r0 would look just like an answer.
constexpr uint32_t UNKNOWN_REQUEST_ANSWER = 0x0badca11;

// The two SCTLR masks describe opposite demands: CP15BEN is cleared before the install and must
// come out set, the bits of SCTLR_CLEARED are set before and must come out clear.
constexpr uint32_t SCTLR_CP15BEN = 1u << 5;
constexpr uint32_t SCTLR_CLEARED = (1u << 7) | (1u << 8) | (1u << 19) | (1u << 20);  // ITD SED WXN UWXN
constexpr uint32_t HSCTLR_M = 1u << 0;
constexpr uint32_t HSCTLR_C = 1u << 2;
constexpr uint32_t HSCTLR_I = 1u << 12;
// The low five bits of HDCR, the one field that must survive the install. DIRTY_HDCR starts at bit
// 5, so the two never overlap.
constexpr uint32_t HDCR_HPMN = 0x1f;
constexpr uint32_t ICC_HSRE_SRE_ENABLE = 0x9;

// Values to install over: every trap and control bit the stub must clear.
constexpr uint32_t DIRTY_HCR = 0x00686000;    // TWI TWE TSC TAC TSW
// TCP10 and TCP11 trap floating-point and SIMD instructions in HYP mode too, so nothing may use
// them between the dirtying and the install.
constexpr uint32_t DIRTY_HCPTR = 0x80100c00;  // TCPAC TTA TCP11 TCP10
constexpr uint32_t DIRTY_HSTR = 0x00008001;   // T15 T0
constexpr uint32_t DIRTY_HDCR = 0x00000fe0;   // TDRA TDOSA TDA TDE HPME TPM TPMCR
// Stand apart from any plausible MIDR and MPIDR reading, so the later comparison shows that the
// stub wrote both registers.
constexpr uint32_t DIRTY_VPIDR = 0x12345678;
constexpr uint32_t DIRTY_VMPIDR = 0x80000abc;

uint32_t address_of(const void *p)
{
    return reinterpret_cast<uint32_t>(p);
}
uint32_t address_of(void (*f)())
{
    return reinterpret_cast<uint32_t>(f);
}

uint32_t mode_of(uint32_t cpsr)
{
    return cpsr & CPSR_MODE_MASK;
}

bool has_gic_system_registers()
{
    return (read_id_pfr1() & 0xf0000000) != 0;
}

void expect_value(check_report &report, const char *name, uint32_t found, uint32_t expected)
{
    report.result(name, found == expected, found_expected(found, expected));
}

void expect_kept(check_report &report, const char *name, const reg_snapshot &snap, const call_rule &rule, uint32_t mode)
{
    text_line why;
    bool ok = snapshot_kept(snap, rule, mode, why);
    report.result(name, ok, why);
}

// The last catch was made by the catcher tag, as the count-th catch.
void expect_catch(check_report &report, const char *name, uint32_t count, uint32_t tag)
{
    text_line line;
    line.add("catch ").add_decimal(last_catch.count).add(" tag ").add_decimal(last_catch.tag);
    line.add(" mode ").add_hex(mode_of(last_catch.cpsr));
    report.result(name, last_catch.count == count && last_catch.tag == tag && mode_of(last_catch.cpsr) == CPSR_MODE_HYP,
                  line);
}

void expect_entry(check_report &report, const char *name, const call_rule &rule)
{
    // A volatile object has no implicit copy, so the registers are taken one by one. Only r0 to
    // r12 are filled in, which limits what entry_kept can judge here.
    hyp_entry entry;
    for (unsigned n = 0; n < 13; ++n)
        entry.r[n] = last_catch.r[n];
    text_line why;
    bool ok = entry_kept(entry, rule, why);
    report.result(name, ok, why);
}

struct pre_install_state {
    uint32_t hdcr;
    uint32_t sctlr;
};

// Dirties every register the stub writes, and returns the values its
// expected results derive from.
pre_install_state dirty_hyp_state(check_report &report)
{
    // These writes need HYP mode. SCTLR can take its odd values here because HYP mode itself runs
    // under HSCTLR.
    write_hcr(DIRTY_HCR);
    write_hcptr(DIRTY_HCPTR);
    write_hstr(DIRTY_HSTR);
    // M stays clear: the caches are enabled without a HYP translation table, which is first set up
    // in check_exit_with_hyp_mmu_on.
    write_hsctlr(HSCTLR_I | HSCTLR_C);
    // HPMN is carried over, since the expected result is built from it: with HPMN 4 the register
    // is written as 0xfe4 and must read 4 after the install.
    write_hdcr((read_hdcr() & HDCR_HPMN) | DIRTY_HDCR);
    write_sctlr((read_sctlr() & ~SCTLR_CP15BEN) | SCTLR_CLEARED);
    write_vpidr(DIRTY_VPIDR);
    write_vmpidr(DIRTY_VMPIDR);
    if (has_gic_system_registers()) {
        write_ich_hcr(1);  // En: the virtual CPU interface on
        // Clears Enable (bit 3) so that finding it set later is the stub's doing; the other bits
        // stay as they were.
        write_icc_hsre(read_icc_hsre() & ~0x8u);
    }

    text_line line;
    line.add("HCR ").add_hex(read_hcr()).add(" HCPTR ").add_hex(read_hcptr()).add(" HSTR ").add_hex(read_hstr());
    line.add(" HSCTLR ").add_hex(read_hsctlr()).add(" HDCR ").add_hex(read_hdcr());
    // A record for the log that cannot fail. It shows which dirty bits the processor really held,
    // as some may not be writable.
    report.result("dirty state", true, line);
    // Read back instead of returning the written values, so that bits the hardware fixes do not
    // spoil the expected results.
    return {read_hdcr(), read_sctlr()};
}

void check_install_in_hyp(check_report &report)
{
    write_hvbar(address_of(fatal_hyp_vectors));
    pre_install_state before = dirty_hyp_state(report);

    reg_snapshot snap;
    call_rule rule{pattern(0), pattern(1), reg_bit(4) | reg_bit(7) | LR_BIT | FLAGS_BIT};
    call_install_patterned(rule.r0, rule.r1, &snap);
    expect_kept(report, "install in HYP: registers", snap, rule, CPSR_MODE_HYP);

    expect_value(report, "HVBAR", read_hvbar(), address_of(hyp_stub_vectors));
    expect_value(report, "HCR", read_hcr(), 0);
    expect_value(report, "HCPTR", read_hcptr(), 0);
    expect_value(report, "HSTR", read_hstr(), 0);
    expect_value(report, "HSCTLR", read_hsctlr(), 0);
    expect_value(report, "HDCR", read_hdcr(), before.hdcr & HDCR_HPMN);
    expect_value(report, "SCTLR", read_sctlr(), (before.sctlr | SCTLR_CP15BEN) & ~SCTLR_CLEARED);
    expect_value(report, "VPIDR", read_vpidr(), read_midr());
    expect_value(report, "VMPIDR", read_vmpidr(), read_mpidr());
    if (has_gic_system_registers()) {
        expect_value(report, "ICC_HSRE SRE and Enable", read_icc_hsre() & ICC_HSRE_SRE_ENABLE, ICC_HSRE_SRE_ENABLE);
        expect_value(report, "ICH_HCR", read_ich_hcr(), 0);
    } else {
        text_line line;
        line.add("ID_PFR1 ").add_hex(read_id_pfr1()).add(": step left out");
        report.result("no GIC system registers", true, line);
    }
}

// The hand-over way with the HYP MMU on: an HVC in HYP mode is taken at slot
// 0x08 of startup_hyp_vectors and reaches jump_to_kernel with the HYP MMU
// and data cache off.
void check_exit_with_hyp_mmu_on(check_report &report)
{
    enable_hyp_flat_map(HSCTLR_M | HSCTLR_C | HSCTLR_I);
    // Read back after enabling, as the expected value at jump_to_kernel is this one without M and
    // C. The instruction cache bit has to stay: 0x1005 in the low bits becomes 0x1000.
    uint32_t hsctlr = read_hsctlr();
    write_hvbar(address_of(startup_hyp_vectors));

    reg_snapshot snap;
    call_rule rule{pattern(0), pattern(1), 0};
    uint32_t count = last_catch.count;
    hvc_patterned(rule.r0, rule.r1, &snap);
    expect_catch(report, "HVC in HYP: jump_to_kernel reached", count + 1, CAUGHT_JUMP_TO_KERNEL);
    expect_value(report, "HVC in HYP: HSCTLR", last_catch.hsctlr, hsctlr & ~(HSCTLR_M | HSCTLR_C));
    // Here r0 may differ, unlike on the way from SVC mode in check_exit_from_svc, where every
    // register is compared.
    expect_entry(report, "HVC in HYP: registers at jump_to_kernel", call_rule{rule.r0, rule.r1, reg_bit(0)});
    expect_value(report, "HVC in HYP: hyp_entry_checks", last_catch.kernel_checks, 0);
    // Puts the stub's table back, because the requests that follow from SVC mode are answered
    // through it.
    write_hvbar(address_of(hyp_stub_vectors));
}

void check_install_in_svc(check_report &report)
{
    reg_snapshot snap;
    // Same call as in HYP mode with a tighter rule: r7 must be kept here too. HVBAR cannot be read
    // from SVC mode, so check_unknown_requests looks at it afterwards.
    call_rule rule{pattern(0), pattern(1), reg_bit(4) | LR_BIT | FLAGS_BIT};
    call_install_patterned(rule.r0, rule.r1, &snap);
    expect_kept(report, "install in SVC: registers", snap, rule, CPSR_MODE_SVC);
}

// HVBAR as read in HYP mode, through request 1 to in_hyp_probe.
void check_hvbar_from_hyp(check_report &report, const char *name, uint32_t expected)
{
    uint32_t count = last_catch.count;
    hyp_stub_jump_in_hyp(address_of(in_hyp_probe));
    expect_catch(report, "hyp_stub_jump_in_hyp", count + 1, CAUGHT_IN_HYP);
    expect_value(report, name, last_catch.hvbar, expected);
}

void check_unknown_requests(check_report &report)
{
    // The first number above the known requests 0 and 1, the answer itself, and the largest value,
    // which a signed comparison would take for -1.
    static constexpr uint32_t requests[] = {2, 0x0badca11, 0xffffffff};
    for (uint32_t request : requests) {
        reg_snapshot snap;
        call_rule rule{request, pattern(1), reg_bit(0)};
        hvc_patterned(rule.r0, rule.r1, &snap);
        text_line name;
        name.add("request ").add_hex(request);
        expect_value(report, name.text(), snap.r[0], UNKNOWN_REQUEST_ANSWER);
        // Appends to the same name, so it has to come after the line above has printed the shorter
        // one.
        expect_kept(report, name.add(": registers").text(), snap, rule, CPSR_MODE_SVC);
    }
    check_hvbar_from_hyp(report, "unknown requests leave HVBAR", address_of(hyp_stub_vectors));
}

void check_request_jump_in_hyp(check_report &report)
{
    reg_snapshot snap;
    // No register is exempt: the request number and the address must still be in r0 and r1 when
    // the probe runs, and again after it returns.
    call_rule rule{1, address_of(in_hyp_probe), 0};
    uint32_t count = last_catch.count;
    hvc_patterned(rule.r0, rule.r1, &snap);
    expect_catch(report, "request 1: in HYP at the address", count + 1, CAUGHT_IN_HYP);
    expect_entry(report, "request 1: registers there", rule);
    // The saved mode is the caller's, which is what lets the probe's exception return land in SVC
    // mode.
    expect_value(report, "request 1: SPSR_hyp mode", mode_of(last_catch.spsr), CPSR_MODE_SVC);
    expect_kept(report, "request 1: registers after its exception return", snap, rule, CPSR_MODE_SVC);
}

void check_request_set_vectors(check_report &report)
{
    reg_snapshot snap;
    call_rule rule{0, address_of(probe_vectors), reg_bit(0)};
    hvc_patterned(rule.r0, rule.r1, &snap);
    expect_value(report, "request 0", snap.r[0], 0);
    expect_kept(report, "request 0: registers", snap, rule, CPSR_MODE_SVC);

    // Patterns instead of a request number: the new table has to receive r0 and r1 untouched, with
    // no stub code interpreting them first.
    call_rule next{pattern(0), pattern(1), 0};
    uint32_t count = last_catch.count;
    hvc_patterned(next.r0, next.r1, &snap);
    expect_catch(report, "request 0: next HVC at slot 0x14 of the new table", count + 1, CAUGHT_PROBE_TRAP);
    expect_value(report, "request 0: HVBAR", last_catch.hvbar, address_of(probe_vectors));
    expect_entry(report, "request 0: registers at the new table", next);

    expect_value(report, "hyp_stub_set_vectors", hyp_stub_set_vectors(address_of(probe_vectors)), 0);
    hvc_patterned(next.r0, next.r1, &snap);
    // One catch more than after the first HVC, so the HVC inside hyp_stub_set_vectors must not
    // have been caught by the probe table itself.
    expect_catch(report, "hyp_stub_set_vectors: next HVC at slot 0x14", count + 2, CAUGHT_PROBE_TRAP);
}

// The boot-loader way's last step: from SVC mode through slot 0x14 of
// startup_hyp_vectors into jump_to_kernel, in HYP mode.
void check_exit_from_svc(check_report &report)
{
    expect_value(report, "set startup_hyp_vectors", hyp_stub_set_vectors(address_of(startup_hyp_vectors)), 0);
    reg_snapshot snap;
    call_rule rule{pattern(0), pattern(1), 0};
    uint32_t count = last_catch.count;
    hvc_patterned(rule.r0, rule.r1, &snap);
    expect_catch(report, "HVC from SVC: jump_to_kernel reached", count + 1, CAUGHT_JUMP_TO_KERNEL);
    expect_value(report, "HVC from SVC: HVBAR", last_catch.hvbar, address_of(startup_hyp_vectors));
    expect_entry(report, "HVC from SVC: registers at jump_to_kernel", rule);
    expect_value(report, "HVC from SVC: hyp_entry_checks", last_catch.kernel_checks, 0);
    expect_value(report, "hyp_entry_checks in SVC", hyp_entry_checks(address_of(startup_hyp_vectors)), HYP_CHECK_MODE);
}

}  // namespace

void harness_main()
{
    check_report report;
    uint32_t cpsr = read_cpsr();
    report.result("entered in HYP", mode_of(cpsr) == CPSR_MODE_HYP, found_expected(cpsr, CPSR_MODE_HYP));
    // finish() does not return. Going on would reach HYP-only register accesses, which are
    // undefined in other modes.
    if (mode_of(cpsr) != CPSR_MODE_HYP)
        report.finish();
    write_vbar(address_of(fatal_svc_vectors));

    check_install_in_hyp(report);
    check_exit_with_hyp_mmu_on(report);

    // The checks that read HYP registers directly have to be done by now; from here on HYP mode is
    // reached only through HVC.
    drop_to_svc();
    cpsr = read_cpsr();
    constexpr uint32_t SVC_MASKED = CPSR_MODE_SVC | CPSR_A_BIT | CPSR_I_BIT | CPSR_F_BIT;
    // 0x1df selects A, I, F and the mode field and leaves out the Thumb bit (0x20). SVC mode with
    // all three masks set gives 0x1d3.
    report.result("in SVC", (cpsr & 0x1df) == SVC_MASKED, found_expected(cpsr & 0x1df, SVC_MASKED));

    check_install_in_svc(report);
    check_unknown_requests(report);
    check_request_jump_in_hyp(report);
    check_request_set_vectors(report);
    check_exit_from_svc(report);
    report.finish();
}
