#include "entry_checks.h"

#include "cp15.h"
#include "kernel_entry_contract.h"

namespace {

// Byte reads: the addresses come from the plan and need not be aligned, and
// with the MMU off an unaligned word read faults.
uint32_t read_le32(uint32_t address)
{
    // volatile keeps the compiler from merging the four loads into one word read. The top byte is
    // cast first, since 0x80 or more shifted by 24 would run into the sign bit of an int.
    auto *p = reinterpret_cast<const volatile uint8_t *>(address);
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// "found 0x... (expected 0x...)"
text_line found_expected(uint32_t found, uint32_t expected)
{
    text_line line;
    line.add_hex(found).add(" (expected ").add_hex(expected).add(")");
    return line;
}

// Goes by the mode at entry and decides whether HSCTLR may be read at all.
bool is_hyp(const entry_state &state)
{
    return (state.cpsr & CPSR_MODE_MASK) == CPSR_MODE_HYP;
}

// The first word of the extension table, followed directly by the tag; check_copy_probe wants
// both, so a chance match of one word is not enough.
constexpr uint32_t EXT_TABLE_RECORD_WORDS = 6;
constexpr uint32_t EXT_TABLE_TAG = 0x56545842;  // "BXTV" in file order

}  // namespace

void check_plan(check_report &report, const entry_state &, const kernel_plan &plan)
{
    text_line line;
    line.add("magic ").add_hex(plan.magic).add(", size ").add_hex(plan.plan_size).add(", kernel size ");
    line.add_hex(plan.kernel_size);
    report.result("plan", plan.magic == PLAN_MAGIC && plan.plan_size == PLAN_SIZE && plan.kernel_size > 4, line);
}

void check_r0(check_report &report, const entry_state &state, const kernel_plan &)
{
    text_line line = found_expected(state.r0, 0);
    report.result("r0", state.r0 == 0, line);
}

void check_r1(check_report &report, const entry_state &state, const kernel_plan &plan)
{
    text_line line = found_expected(state.r1, plan.r1);
    report.result("r1", state.r1 == plan.r1, line);
}

void check_r2(check_report &report, const entry_state &state, const kernel_plan &plan)
{
    if (plan.r2_any) {
        text_line line;
        line.add_hex(state.r2).add(" (any)");
        report.result("r2", true, line);
        return;
    }
    text_line line = found_expected(state.r2, plan.r2);
    report.result("r2", state.r2 == plan.r2, line);
}

void check_mode(check_report &report, const entry_state &state, const kernel_plan &plan)
{
    uint32_t mode = state.cpsr & CPSR_MODE_MASK;
    text_line line = found_expected(mode, plan.mode);
    // The whole CPSR is printed for diagnosis, though only its mode field is judged.
    line.add(", CPSR ").add_hex(state.cpsr);
    report.result("mode", mode == plan.mode, line);
}

void check_interrupt_masks(check_report &report, const entry_state &state, const kernel_plan &plan)
{
    constexpr uint32_t masks = CPSR_I_BIT | CPSR_F_BIT;
    text_line line;
    line.add("I ").add((state.cpsr & CPSR_I_BIT) ? "set" : "clear");
    line.add(", F ").add((state.cpsr & CPSR_F_BIT) ? "set" : "clear");
    if (plan.masks_any) {
        line.add(" (any)");
        report.result("interrupt masks", true, line);
        return;
    }
    line.add(" (expected I ").add((plan.masks & CPSR_I_BIT) ? "set" : "clear");
    line.add(", F ").add((plan.masks & CPSR_F_BIT) ? "set" : "clear").add(")");
    report.result("interrupt masks", (state.cpsr & masks) == (plan.masks & masks), line);
}

void check_abort_mask(check_report &report, const entry_state &state, const kernel_plan &plan)
{
    // Reduced to 0 or 1 because it is compared directly with plan.a_bit, which therefore has to be
    // exactly 0 or 1 too.
    uint32_t a_bit = (state.cpsr & CPSR_A_BIT) ? 1 : 0;
    text_line line;
    line.add(a_bit ? "set" : "clear");
    if (plan.a_bit_any) {
        line.add(" (any)");
        report.result("A bit", true, line);
        return;
    }
    line.add(plan.a_bit ? " (expected set)" : " (expected clear)");
    report.result("A bit", a_bit == plan.a_bit, line);
}

void check_mmu_and_caches_off(check_report &report, const entry_state &state, const kernel_plan &)
{
    uint32_t sctlr = read_sctlr();
    // In HYP mode both registers have to pass: SCTLR governs the modes below and HSCTLR governs
    // HYP itself. M and C sit at the same positions in each, so the SCTLR masks serve for both.
    bool ok = (sctlr & (SCTLR_M | SCTLR_C)) == 0;
    text_line line;
    line.add("SCTLR ").add_hex(sctlr);
    if (is_hyp(state)) {
        uint32_t hsctlr = read_hsctlr();
        ok = ok && (hsctlr & (SCTLR_M | SCTLR_C)) == 0;
        line.add(", HSCTLR ").add_hex(hsctlr);
    }
    line.add(" (expected M and C clear)");
    report.result("MMU and data cache", ok, line);
}

// SCTLR.I as the family's disable routine leaves it: kept where the image
// or the firmware switched the instruction cache on.
void check_instruction_cache(check_report &report, const entry_state &, const kernel_plan &plan)
{
    // Made 0 or 1 for the comparison with plan.i_cache, as with the A bit.
    uint32_t i_bit = (read_sctlr() & SCTLR_I) ? 1 : 0;
    text_line line;
    line.add("SCTLR.I ").add(i_bit ? "set" : "clear");
    if (plan.i_cache_any) {
        line.add(" (any)");
        report.result("instruction cache", true, line);
        return;
    }
    line.add(plan.i_cache ? " (expected set)" : " (expected clear)");
    report.result("instruction cache", i_bit == plan.i_cache, line);
}

void check_entry_address(check_report &report, const entry_state &state, const kernel_plan &plan)
{
    // An address of 0 in the plan means that none is expected; the found one is reported and
    // passes.
    if (plan.entry_address == 0) {
        text_line line;
        line.add_hex(state.entry_address).add(" (not checked)");
        report.result("entry address", true, line);
        return;
    }
    text_line line = found_expected(state.entry_address, plan.entry_address);
    report.result("entry address", state.entry_address == plan.entry_address, line);
}

void check_crc32(check_report &report, const entry_state &state, const kernel_plan &plan)
{
    // Without this guard the subtraction below would wrap: a size of 0 would give a length of
    // 0xfffffffc.
    if (plan.kernel_size <= 4) {
        text_line line;
        line.add("no kernel size in the plan");
        report.result("CRC32", false, line);
        return;
    }
    // The stored CRC32 is the kernel's last word. With entry address 0x8000 and size 0x1000 it is
    // read at 0x8ffc and covers the 4092 bytes before it.
    uint32_t stored = read_le32(state.entry_address + plan.kernel_size - 4);
    text_line line = found_expected(state.crc32, stored);
    line.add(" over ").add_decimal(plan.kernel_size - 4).add(" bytes");
    report.result("CRC32", state.crc32 == stored, line);
}

void check_copy_probe(check_report &report, const entry_state &, const kernel_plan &plan)
{
    // No probe address means no line at all, unlike the checks that report an unchecked value.
    if (plan.probe_address == 0)
        return;
    bool found = read_le32(plan.probe_address) == EXT_TABLE_RECORD_WORDS &&
                 read_le32(plan.probe_address + 4) == EXT_TABLE_TAG;
    text_line line;
    line.add("extension table at ").add_hex(plan.probe_address).add(found ? " found" : " not found");
    line.add(plan.copy_expected ? " (expected found)" : " (expected not found)");
    // Not finding the table is the right result when the plan expects no copy. Any nonzero
    // copy_expected counts as expected.
    report.result("relocated copy", found == (plan.copy_expected != 0), line);
}

void report_boot_cost(const entry_state &state, const kernel_plan &plan)
{
    // Prints nothing without a counter address or when the kernel was entered in User mode.
    if (plan.counter_address == 0 || (state.cpsr & CPSR_MODE_MASK) == CPSR_MODE_USR)
        return;
    uint32_t before = read_le32(plan.counter_address);
    text_line line;
    // Unsigned subtraction stays right over one wrap of the counter: from 0xfffffff0 to 0x10 gives
    // 32 cycles.
    line.add("cycles since the boot loader's jump: ").add_decimal(state.cycle_count - before).add("\n");
    line.write();
}
