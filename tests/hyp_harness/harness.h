// The HYP stub harness: what its assembly parts offer the checks.
#ifndef HYP_HARNESS_H
#define HYP_HARNESS_H

#include <stdint.h>

// Registers after a patterned call (harness_calls.S); the layout is fixed
// there.
struct reg_snapshot {
    uint32_t r[13];
    uint32_t lr;
    uint32_t sp;
    uint32_t cpsr;
    uint32_t sp_before;
};

// Registers on entry to a HYP catcher (harness_vectors.S), with the HYP
// state read there.
struct hyp_entry {
    uint32_t count;  // catches so far
    uint32_t tag;    // which catcher
    uint32_t r[13];
    uint32_t cpsr;
    uint32_t spsr;
    uint32_t hvbar;
    uint32_t hsctlr;
    uint32_t kernel_checks;  // hyp_entry_checks at jump_to_kernel
};

// The catchers' tags.
constexpr uint32_t CAUGHT_JUMP_TO_KERNEL = 1;
constexpr uint32_t CAUGHT_IN_HYP = 2;      // in_hyp_probe, reached by request 1
constexpr uint32_t CAUGHT_PROBE_TRAP = 3;  // slot 0x14 of probe_vectors

// What the patterned calls load into r2-r12 and lr, and the flags.
constexpr uint32_t pattern(unsigned n)
{
    return 0xc0de0000u | (n << 8) | n;
}
constexpr uint32_t LR_PATTERN = 0xc0de0e0eu;
constexpr uint32_t FLAGS_PATTERN = 0xa0000000u;  // N and C
constexpr uint32_t FLAGS_MASK = 0xf8000000u;

extern "C" {

// Patterned calls: r0 and r1 as given, r2-r12 and lr = pattern(n) /
// LR_PATTERN, flags = FLAGS_PATTERN, then the operation; *out gets
// the registers afterwards.
void call_install_patterned(uint32_t r0, uint32_t r1, reg_snapshot *out);  // bl hyp_stub_install
void hvc_patterned(uint32_t r0, uint32_t r1, reg_snapshot *out);           // hvc #0

// Leaves HYP mode for SVC with A, I and F masked, on the same stack; HYP
// handlers get a stack of their own.
void drop_to_svc();

[[noreturn]] void harness_main();
// Called by the catchers in HYP mode; frame = r0-r12 at the catch.
void record_hyp_entry(const uint32_t *frame, uint32_t tag);
// Called by the harness's own vector tables on anything unexpected.
[[noreturn]] void harness_fatal(uint32_t table, uint32_t slot);

extern const uint32_t hyp_stub_vectors[];
extern const uint32_t startup_hyp_vectors[];
extern const uint32_t probe_vectors[];
extern const uint32_t fatal_hyp_vectors[];
extern const uint32_t fatal_svc_vectors[];
void in_hyp_probe();

void hyp_stub_install();
uint32_t hyp_stub_set_vectors(uint32_t base);
uint32_t hyp_stub_jump_in_hyp(uint32_t address);

uint32_t read_cpsr();
uint32_t read_spsr();
void invalidate_hyp_tlb();
#define HARNESS_REG(name)                                                                                              \
    uint32_t read_##name();                                                                                            \
    void write_##name(uint32_t value);
HARNESS_REG(midr)
HARNESS_REG(mpidr)
HARNESS_REG(id_pfr1)
HARNESS_REG(sctlr)
HARNESS_REG(vbar)
HARNESS_REG(vpidr)
HARNESS_REG(vmpidr)
HARNESS_REG(hsctlr)
HARNESS_REG(hcr)
HARNESS_REG(hdcr)
HARNESS_REG(hcptr)
HARNESS_REG(hstr)
HARNESS_REG(htcr)
HARNESS_REG(hmair0)
HARNESS_REG(hvbar)
HARNESS_REG(icc_hsre)
HARNESS_REG(ich_hcr)
#undef HARNESS_REG
void write_httbr(uint32_t low, uint32_t high);
}

#endif
