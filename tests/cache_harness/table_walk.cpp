// Reads cpu_cache_op_table as linked: which row a MIDR takes and what each
// slot holds, decoded from its instruction.
#include "harness.h"
#include "report.h"

#include "cache_op_table.h"

extern "C" char armv4_mmu_cache_enable[], armv6_mmu_cache_enable[], armv7_mmu_cache_enable[],
    part526_mmu_cache_enable[], mpu940_cache_enable[], mpu740_cache_enable[], armv4_mmu_cache_disable[],
    armv7_mmu_cache_disable[], mpu940_cache_disable[], mpu740_cache_disable[], armv5_cache_flush_test_clean[],
    armv6_cache_flush[], armv7_cache_flush_range[], part526_cache_flush[], mpu940_cache_flush[], mpu740_cache_flush[];

namespace {

struct named_routine {
    const char *name;
    const char *address;
};

// Pairs a routine's symbol with its own spelling, so the reported name cannot drift from the
// address.
#define ROUTINE(name)                                                                                                  \
    {                                                                                                                  \
#name, name                                                                                                    \
    }
const named_routine routines[] = {
    ROUTINE(armv4_mmu_cache_enable),   ROUTINE(armv6_mmu_cache_enable),     ROUTINE(armv7_mmu_cache_enable),
    ROUTINE(part526_mmu_cache_enable), ROUTINE(mpu940_cache_enable),        ROUTINE(mpu740_cache_enable),
    ROUTINE(armv4_mmu_cache_disable),  ROUTINE(armv7_mmu_cache_disable),    ROUTINE(mpu940_cache_disable),
    ROUTINE(mpu740_cache_disable),     ROUTINE(armv4_cache_flush_by_reads), ROUTINE(armv5_cache_flush_test_clean),
    ROUTINE(armv6_cache_flush),        ROUTINE(armv7_cache_flush_range),    ROUTINE(part526_cache_flush),
    ROUTINE(mpu940_cache_flush),       ROUTINE(mpu740_cache_flush),
};
#undef ROUTINE

constexpr uint32_t MOV_PC_LR = 0xe1a0f00e;
constexpr uint32_t BRANCH_MASK = 0xff000000;
constexpr uint32_t BRANCH_ALWAYS = 0xea000000;

// Names what a slot does: a plain return, or an unconditional branch to a routine in the list.
// Anything else gets an "unknown" text instead of stopping the walk.
const char *slot_meaning(const uint32_t *slot)
{
    uint32_t instruction = *slot;
    if (instruction == MOV_PC_LR)
        return "return";
    if ((instruction & BRANCH_MASK) != BRANCH_ALWAYS)
        return "unknown-instruction";
    // The left shift drops the opcode byte; the signed right shift extends the 24-bit field and
    // leaves it times 4. For 0xeafffffe this gives -8, and with the 8 bytes that the ARM pc reads
    // ahead the target is the slot itself.
    int32_t offset = static_cast<int32_t>(instruction << 8) >> 6;
    uint32_t target = address_of(slot) + 8 + offset;
    for (const named_routine &routine : routines)
        if (address_of(routine.address) == target)
            return routine.name;
    return "unknown-target";
}

table_row row_at(uint32_t index)
{
    // The row and slot constants are in bytes while the table is an array of words, hence the
    // divisions by 4.
    const uint32_t *row = cpu_cache_op_table + index * (CACHE_ROW_SIZE / 4);
    return {index + 1,
            address_of(row),
            {slot_meaning(row + CACHE_SLOT_ENABLE / 4), slot_meaning(row + CACHE_SLOT_DISABLE / 4),
             slot_meaning(row + CACHE_SLOT_FLUSH / 4)}};
}

}  // namespace

// Rows are tried in table order and the first match wins, so a specific row must stand before a
// more general one. Row numbers start at 1, which leaves 0 for "no row".
table_row find_table_row(uint32_t midr)
{
    for (uint32_t i = 0; i < CACHE_ROW_COUNT; ++i) {
        const uint32_t *row = cpu_cache_op_table + i * (CACHE_ROW_SIZE / 4);
        // XOR leaves the bits that differ and the mask keeps those that count; a mask of 0 matches
        // every MIDR.
        if (((midr ^ row[0]) & row[1]) == 0)
            return row_at(i);
    }
    return {0, 0, {"none", "none", "none"}};
}

void report_table()
{
    for (uint32_t i = 0; i < CACHE_ROW_COUNT; ++i) {
        const uint32_t *row = cpu_cache_op_table + i * (CACHE_ROW_SIZE / 4);
        table_row decoded = row_at(i);
        report_begin("row");
        report_hex("number", decoded.number);
        report_hex("value", row[CACHE_ROW_MIDR_VALUE / 4]);
        report_hex("mask", row[CACHE_ROW_MIDR_MASK / 4]);
        report_text("enable", decoded.slot[0]);
        report_text("disable", decoded.slot[1]);
        report_text("flush", decoded.slot[2]);
        report_end();
    }
}
