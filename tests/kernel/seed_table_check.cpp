// The random seed table against the seed plan: its size word, the bytes
// behind the 32 fresh ones, the memory it lies in. The fresh bytes are
// printed, so that the driver can tell two boots apart.
#include "seed_plan.h"
#include "uefi_check_parts.h"

namespace {

constexpr table_guid RANDOM_SEED_TABLE = {
    {0xbc, 0xe5, 0xe1, 0x1c, 0xeb, 0x7c, 0xf2, 0x42, 0x81, 0xe5, 0x8a, 0xad, 0xf1, 0x80, 0xf5, 0x7b}};
constexpr uint32_t FRESH_BYTES = 32;
// More than the scenarios ever put in: a larger size word is read as wrong.
constexpr uint32_t MAX_SEED = FRESH_BYTES + SEED_PLAN_TAIL_SIZE + 512;

}  // namespace

void check_seed_table(check_report &report, const uefi_handover &handover)
{
    const seed_plan &plan = seed_plan_block;
    if (!plan.active)
        return;
    constexpr const char *name = "seed table";
    text_line line;
    if (!uefi_plan_block.novamap || handover.system_table == 0) {
        report.result(name, false, line.add("unknown: needs a boot without a virtual map and the system table"));
        return;
    }
    uint32_t table = find_table(handover.system_table, RANDOM_SEED_TABLE);
    if (table == 0) {
        line.add("none (expected ");
        report.result(name, plan.size == 0, plan.size == 0 ? line.add("none)") : line.add_decimal(plan.size).add(")"));
        return;
    }
    uint32_t size = load32(table);
    line.add("at ").add_hex(table).add(" size ").add_decimal(size).add(" (expected ").add_decimal(plan.size).add(")");
    bool ok = size == plan.size && size >= FRESH_BYTES && size <= MAX_SEED && plan.tail_size <= SEED_PLAN_TAIL_SIZE &&
              size >= FRESH_BYTES + plan.tail_size;
    if (ok) {
        for (uint32_t i = 0; i < plan.tail_size; ++i)
            ok = ok && load8(table + 4 + FRESH_BYTES + i) == plan.tail[i];
        line.add(ok ? ", tail as planned" : ", tail differs");
    }
    if (memory_type_at(handover, table) != static_cast<int>(EFI_ACPI_RECLAIM_MEMORY)) {
        line.add(", not in EfiACPIReclaimMemory");
        ok = false;
    }
    if (size >= FRESH_BYTES)
        line.add(", fresh ").add_hex_bytes(table + 4, FRESH_BYTES);
    report.result(name, ok, line);
}
