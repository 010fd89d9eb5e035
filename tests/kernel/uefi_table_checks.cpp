// The configuration tables that the loader installs for the kernel, found
// through the system table (its addresses stay physical only without a
// virtual map).
#include "kernel_entry_contract.h"
#include "uefi_check_parts.h"
#include "uefi_firmware_layout.h"

namespace {

// A firmware with more tables than this is not what the scenarios boot.
constexpr uint32_t MAX_TABLE_ENTRIES = 64;

bool same_guid(uint32_t address, const table_guid &guid)
{
    auto *p = reinterpret_cast<const volatile uint8_t *>(address);
    for (int i = 0; i < 16; ++i)
        if (p[i] != guid.bytes[i])
            return false;
    return true;
}

text_line &add_table(text_line &line, const char *name, uint32_t address)
{
    line.add(name).add(" ");
    return address ? line.add_hex(address) : line.add("missing");
}

void check_memreserve_table(check_report &report, uint32_t table)
{
    bool zero = true;
    for (uint32_t offset = 0; offset < MEMRESERVE_TABLE_SIZE; offset += 4)
        zero = zero && load32(table + offset) == 0;
    text_line line;
    line.add(zero ? "all zero" : "not zero").add(" (expected all zero)");
    report.result("memory reservation table", zero, line);
}

// The mode and interrupt masks recorded after the exit are the ones the
// kernel was entered with; the loader itself ran in that mode too.
void check_cpu_state_table(check_report &report, const entry_state &state, uint32_t table)
{
    constexpr uint32_t kept = CPSR_MODE_MASK | CPSR_I_BIT | CPSR_F_BIT;
    uint32_t at_entry = load32(table + CPU_STATE_CPSR_AT_ENTRY);
    uint32_t after_exit = load32(table + CPU_STATE_CPSR_AFTER_EXIT);
    bool ok = (at_entry & CPSR_MODE_MASK) == (state.cpsr & CPSR_MODE_MASK) &&
              (after_exit & kept) == (state.cpsr & kept);
    text_line line;
    line.add("CPSR at entry ").add_hex(at_entry).add(", after exit ").add_hex(after_exit);
    line.add(" (kernel's ").add_hex(state.cpsr).add(")");
    report.result("CPU state table", ok, line);
}

}  // namespace

uint32_t find_table_in(uint32_t entries, uint32_t count, const table_guid &guid)
{
    uint32_t entry = entries;
    for (uint32_t i = 0; i < count && i < MAX_TABLE_ENTRIES; ++i, entry += CONFIG_ENTRY_SIZE)
        if (same_guid(entry, guid))
            return load32(entry + CONFIG_ENTRY_TABLE);
    return 0;
}

uint32_t find_table(uint32_t system_table, const table_guid &guid)
{
    return find_table_in(load32(system_table + SYSTEM_TABLE_ENTRIES), load32(system_table + SYSTEM_TABLE_ENTRY_COUNT),
                         guid);
}

void check_configuration_tables(check_report &report, const entry_state &state, const uefi_handover &handover)
{
    text_line line;
    if (handover.system_table == 0) {
        report.result("configuration tables", false, line.add("unknown: no system table"));
        return;
    }
    uint32_t memreserve = find_table(handover.system_table, MEMRESERVE_TABLE);
    uint32_t memory_map = find_table(handover.system_table, BOOT_MEMORY_MAP_TABLE);
    uint32_t cpu_state = find_table(handover.system_table, CPU_STATE_TABLE);
    add_table(line, "memory reservation", memreserve).add(", ");
    add_table(line, "boot memory map", memory_map).add(", ");
    add_table(line, "CPU state", cpu_state);
    // The installed map is the one the tree names.
    bool same_map = handover.map != 0 && memory_map + MAP_RECORD_DESCRIPTORS == handover.map;
    if (memory_map && !same_map)
        line.add(" (not the tree's map)");
    // Pool memory of the loader's own data, which the kernel may reclaim.
    bool loader_data = memory_type_at(handover, memreserve) == static_cast<int>(EFI_LOADER_DATA) &&
                       memory_type_at(handover, cpu_state) == static_cast<int>(EFI_LOADER_DATA);
    if (memreserve && cpu_state && !loader_data)
        line.add(" (not in EfiLoaderData)");
    report.result("configuration tables", memreserve && cpu_state && same_map && loader_data, line);
    if (memreserve)
        check_memreserve_table(report, memreserve);
    if (cpu_state)
        check_cpu_state_table(report, state, cpu_state);
}
