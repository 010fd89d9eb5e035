// What the harness runs in HYP mode on behalf of its assembly: the catchers'
// recorder, the fatal report and a flat HYP mapping.
#include "harness.h"
#include "harness_hyp.h"
#include "hyp_checks.h"
#include "text_line.h"

volatile hyp_entry last_catch;

void record_hyp_entry(const uint32_t *frame, uint32_t tag)
{
    last_catch.count = last_catch.count + 1;
    last_catch.tag = tag;
    for (unsigned n = 0; n < 13; ++n)
        last_catch.r[n] = frame[n];
    last_catch.cpsr = read_cpsr();
    last_catch.spsr = read_spsr();
    last_catch.hvbar = read_hvbar();
    last_catch.hsctlr = read_hsctlr();
    // The test kernel's checks of the same state, checked themselves here.
    if (tag == CAUGHT_JUMP_TO_KERNEL)
        last_catch.kernel_checks = hyp_entry_checks(reinterpret_cast<uint32_t>(startup_hyp_vectors));
    // The probe table is only visited: the stub answers the next request.
    if (tag == CAUGHT_PROBE_TRAP)
        write_hvbar(reinterpret_cast<uint32_t>(hyp_stub_vectors));
}

void harness_fatal(uint32_t table, uint32_t slot)
{
    static const char *const tables[] = {"harness HYP", "harness SVC", "probe"};
    text_line line;
    line.add("unexpected exception at slot ").add_hex(slot).add(" of the ").add(tables[table]);
    line.add(" vectors\nRESULT: FAIL exception\n");
    line.write();
    semihosting::exit(2);
}

namespace {

// Long-descriptor first-level block entries (1 GiB each).
constexpr uint64_t BLOCK = 1;
constexpr uint64_t ATTR_NORMAL = 0 << 2;  // HMAIR0 attribute 0
constexpr uint64_t ATTR_DEVICE = 1 << 2;  // HMAIR0 attribute 1
constexpr uint64_t AP_SBO = 1 << 6;       // AP[1] should be one at PL2
constexpr uint64_t INNER_SHAREABLE = 3 << 8;
constexpr uint64_t ACCESS_FLAG = 1 << 10;
constexpr uint32_t HMAIR0_VALUE = 0x000000ff;  // 0: normal write-back, 1: device
constexpr uint32_t HTCR_VALUE = 0x80000000;    // T0SZ 0: 4 GiB, 4 entries

alignas(32) uint64_t hyp_flat_map[4];

}  // namespace

void enable_hyp_flat_map(uint32_t hsctlr_bits)
{
    constexpr uint32_t RAM_GIB = 1;  // virt: RAM from 0x40000000
    for (uint32_t i = 0; i < 4; ++i) {
        uint64_t kind = i == RAM_GIB ? ATTR_NORMAL | INNER_SHAREABLE : ATTR_DEVICE;
        hyp_flat_map[i] = (static_cast<uint64_t>(i) << 30) | kind | AP_SBO | ACCESS_FLAG | BLOCK;
    }
    write_hmair0(HMAIR0_VALUE);
    write_htcr(HTCR_VALUE);
    write_httbr(reinterpret_cast<uint32_t>(hyp_flat_map), 0);
    invalidate_hyp_tlb();
    write_hsctlr(read_hsctlr() | hsctlr_bits);
}
