// "ops": the three operations in the order of a boot on the processor QEMU
// emulates: enable, clean (caches on), disable, then clean with r4 bit 0 set
// (caches regarded off). Before each call every core register holds a
// pattern and the CP15 state is reported; after it, the state and every
// register again, for the driver to compare with the row's routines.
//
// REGSET names the CP15 registers the processor has besides SCTLR:
//   vmsa5  TTBR0 and DACR (MMU before ARMv6)
//   vmsa6  TTBR0, TTBCR and DACR (MMU, ARMv6 and later)
//   pmsa5  the 940 family's protection-unit registers
//   none   nothing else
#include "harness.h"
#include "report.h"

namespace {

// Window at 16 MiB: the page directory lies at 0x01004000, far from the
// harness in the first megabyte, and the 64 MiB of RAM hold it.
constexpr uint32_t KERNEL_DESTINATION = 0x01008000;
constexpr uint32_t CLEAN_END = KERNEL_DESTINATION + 0x10000;
constexpr uint32_t STACK_SENTINEL = 0x0badf000;  // no RAM here: stack use aborts
constexpr uint32_t SPSR_PATTERN = 0x600000d3;

// Before the enable: bits the enable routines must clear are set, and
// CP15BEN cleared so that the ARMv7 routines must set it themselves.
constexpr uint32_t SCTLR_A = 1u << 1, SCTLR_CP15BEN = 1u << 5, SCTLR_TRE = 1u << 28;

enum class register_set { vmsa5, vmsa6, pmsa5, none, invalid };

register_set parse_register_set(const char *name)
{
    static const char *const names[] = {"vmsa5", "vmsa6", "pmsa5", "none"};
    for (uint32_t i = 0; i < 4; ++i)
        if (same_text(name, names[i]))
            return static_cast<register_set>(i);
    return register_set::invalid;
}

void report_cp15(const char *stage, const char *suffix, register_set set)
{
    report_begin(stage, suffix);
    report_hex("sctlr", harness_read_sctlr());
    if (set == register_set::vmsa5 || set == register_set::vmsa6) {
        report_hex("ttbr0", harness_read_ttbr0());
        if (set == register_set::vmsa6)
            report_hex("ttbcr", harness_read_ttbcr());
        report_hex("dacr", harness_read_dacr());
    }
    if (set == register_set::pmsa5) {
        report_hex("cacheable_d", harness_read_mpu_cacheable_data());
        report_hex("cacheable_i", harness_read_mpu_cacheable_insn());
        report_hex("bufferable", harness_read_mpu_bufferable());
        report_hex("access_d", harness_read_mpu_access_data());
        report_hex("access_i", harness_read_mpu_access_insn());
        report_hex("region7_d", harness_read_mpu_region7_data());
        report_hex("region7_i", harness_read_mpu_region7_insn());
    }
    report_end();
}

// Distinct values that the registers the operation must keep cannot come by.
harness_registers patterned_registers(uint32_t operation)
{
    harness_registers regs{};
    for (uint32_t i = 0; i < 13; ++i)
        regs.r[i] = 0xc0de0000 | (operation << 8) | i;
    regs.r[4] = KERNEL_DESTINATION;
    regs.sp = STACK_SENTINEL;
    regs.spsr = SPSR_PATTERN;
    return regs;
}

void call(const char *stage, const char *routine, const harness_registers &in, register_set set)
{
    harness_registers out{};
    report_cp15(stage, ".before", set);
    report_registers(stage, ".in", in);
    harness_call(address_of(routine), &in, &out);
    report_cp15(stage, ".after", set);
    report_registers(stage, ".out", out);
}

void prepare(register_set set)
{
    harness_write_sctlr((harness_read_sctlr() | SCTLR_A | SCTLR_TRE) & ~SCTLR_CP15BEN);
    if (set == register_set::vmsa5 || set == register_set::vmsa6) {
        harness_write_ttbr0(0x12344000);
        harness_write_dacr(0x55555555);
    }
    if (set == register_set::vmsa6)
        harness_write_ttbcr(0x80000037);  // EAE, PD1, PD0, N = 7
    if (set == register_set::pmsa5) {
        harness_write_mpu_region7_data(0);
        harness_write_mpu_region7_insn(0);
        harness_write_mpu_cacheable_data(0x01);
        harness_write_mpu_cacheable_insn(0x02);
        harness_write_mpu_bufferable(0x04);
        harness_write_mpu_access_data(0x0003);
        // Instruction fetches stay allowed when only the data side's
        // region 7 is switched on (the 740 row on this model).
        harness_write_mpu_access_insn(0xffff);
    }
}

}  // namespace

int run_ops(const char *register_set_name)
{
    register_set set = parse_register_set(register_set_name);
    if (set == register_set::invalid)
        return 3;

    uint32_t midr = harness_read_midr();
    table_row row = find_table_row(midr);
    report_begin("case");
    report_hex("midr", midr);
    report_hex("row", row.number);
    report_hex("row_address", row.address);
    report_text("enable", row.slot[0]);
    report_text("disable", row.slot[1]);
    report_text("flush", row.slot[2]);
    report_hex("return_point", address_of(harness_return_point));
    report_hex("page_directory", page_directory_address(KERNEL_DESTINATION));
    report_end();

    prepare(set);
    fill_page_directory_area(KERNEL_DESTINATION);
    call("enable", cpu_cache_enable, patterned_registers(1), set);
    uint32_t index;
    const char *pd = classify_page_directory(KERNEL_DESTINATION, address_of(mmu_build_section_table), &index);
    report_begin("enable.page_directory");
    report_text("result", pd);
    report_hex("index", index);
    report_end();

    harness_registers clean = patterned_registers(2);
    clean.r[0] = KERNEL_DESTINATION;
    clean.r[1] = CLEAN_END;
    call("flush", cpu_cache_clean_flush, clean, set);

    call("disable", cpu_cache_disable, patterned_registers(3), set);

    harness_write_sctlr(harness_read_sctlr() & ~SCTLR_CP15BEN);
    harness_registers clean_off = patterned_registers(4);
    clean_off.r[0] = KERNEL_DESTINATION;
    clean_off.r[1] = CLEAN_END;
    clean_off.r[4] = KERNEL_DESTINATION | 1;
    call("flush_off", cpu_cache_clean_flush, clean_off, set);
    return 0;
}
