// The initial RAM disk table under 5568e427-68fc-4f3d-ac74-ca555231cc68 and
// the marker of a tree file, read through the tree in r2 and the system
// table it names. The configuration-table array may carry a virtual address
// after SetVirtualAddressMap: it is taken back to its physical one through
// the final memory map.
#include "file_checks.h"

#include "file_plan.h"
#include "libfdt.h"
#include "uefi_check_parts.h"

extern "C" __attribute__((visibility("hidden"))) uint32_t crc32_compute(uint32_t start, uint32_t length);

namespace {

constexpr table_guid INITRD_TABLE = {
    {0x27, 0xe4, 0x68, 0x55, 0xfc, 0x68, 0x3d, 0x4f, 0xac, 0x74, 0xca, 0x55, 0x52, 0x31, 0xcc, 0x68}};
constexpr uint32_t INITRD_REACH = 0x20000000;
constexpr char marker_name[] = "vorna,test-tree-file";

uint32_t be32_property(const void *fdt, int node, const char *name, int length, uint32_t word)
{
    int found;
    const auto *value = static_cast<const fdt32_t *>(fdt_getprop(fdt, node, name, &found));
    return value != nullptr && found == length ? fdt32_ld(value + word) : 0;
}

// The final map that the tree names; none (map and size 0) when it names
// none or a descriptor size that cannot be.
void read_map(uefi_handover &handover)
{
    handover.map = be32_property(handover.fdt, handover.chosen, "vorna,uefi-mmap-start", 8, 1);
    handover.map_size = be32_property(handover.fdt, handover.chosen, "vorna,uefi-mmap-size", 4, 0);
    handover.desc_size = be32_property(handover.fdt, handover.chosen, "vorna,uefi-mmap-desc-size", 4, 0);
    if (handover.map == 0 || handover.desc_size < DESC_MIN_SIZE || (handover.desc_size & 7) != 0)
        handover.map = handover.map_size = 0;
}

// The physical address behind a runtime region's virtual one; an address
// in no runtime region's virtual range is taken as physical.
uint32_t physical(const uefi_handover &handover, uint32_t address)
{
    for (uint32_t offset = 0; offset < handover.map_size; offset += handover.desc_size) {
        uint32_t d = handover.map + offset;
        if (!(load64(d + DESC_ATTRIBUTE) & EFI_MEMORY_RUNTIME))
            continue;
        uint64_t virt = load64(d + DESC_VIRTUAL_START);
        uint64_t bytes = load64(d + DESC_NUMBER_OF_PAGES) * EFI_PAGE_SIZE;
        if (virt <= address && address < virt + bytes)
            return static_cast<uint32_t>(load64(d + DESC_PHYSICAL_START) + (address - virt));
    }
    return address;
}

uint32_t find_initrd_table(const uefi_handover &handover)
{
    uint32_t system_table = handover.system_table;
    return find_table_in(physical(handover, load32(system_table + SYSTEM_TABLE_ENTRIES)),
                         load32(system_table + SYSTEM_TABLE_ENTRY_COUNT), INITRD_TABLE);
}

// Page aligned, below the limit for this kernel's destination, in the
// loader's data, of the planned size and bytes.
void check_initrd(check_report &report, const entry_state &state, const file_plan &plan, uint32_t table,
                  const uefi_handover &handover)
{
    text_line line;
    if (!plan.initrd_present) {
        report.result("initrd table", table == 0, line.add(table ? "present (expected none)" : "none (expected none)"));
        return;
    }
    if (table == 0) {
        report.result("initrd table", false, line.add("missing"));
        return;
    }
    uint32_t base = load32(table), size = load32(table + 4);
    uint32_t boundary = state.entry_address & 0xFFC00000;
    uint32_t limit = boundary > 0xFFFFFFFF - INITRD_REACH ? 0xFFFFFFFF : boundary + INITRD_REACH;
    uint32_t crc = crc32_compute(base, size);
    bool placed = (base & (EFI_PAGE_SIZE - 1)) == 0 && static_cast<uint64_t>(base) + size <= limit;
    bool typed = memory_type_at(handover, base) == static_cast<int>(EFI_LOADER_DATA) &&
                 memory_type_at(handover, table) == static_cast<int>(EFI_LOADER_DATA);
    line.add("base ").add_hex(base).add(", size ").add_hex(size).add(", CRC32 ").add_hex(crc);
    line.add(" (expected ").add_hex(plan.initrd_size).add(", ").add_hex(plan.initrd_crc32);
    line.add(", below ").add_hex(limit).add(")");
    if (!placed)
        line.add(", misplaced");
    if (!typed)
        line.add(", not loader data");
    report.result("initrd table", placed && typed && size == plan.initrd_size && crc == plan.initrd_crc32, line);
}

void check_tree_marker(check_report &report, const file_plan &plan, const void *fdt)
{
    int length;
    const auto *value = static_cast<const fdt32_t *>(fdt_getprop(fdt, 0, marker_name, &length));
    text_line line;
    line.add(marker_name).add(" ");
    if (value == nullptr || length != 4)
        line.add(value ? "of the wrong length" : "absent");
    else
        line.add_hex(fdt32_ld(value));
    if (plan.tree_marker_present)
        line.add(" (expected ").add_hex(plan.tree_marker).add(")");
    else
        line.add(" (expected absent)");
    bool ok = plan.tree_marker_present ? value != nullptr && length == 4 && fdt32_ld(value) == plan.tree_marker
                                       : value == nullptr;
    report.result("tree file", ok, line);
}

}  // namespace

void check_file_plan(check_report &report, const entry_state &state)
{
    const file_plan &plan = file_plan_block;
    if (!plan.active)
        return;
    const void *fdt = reinterpret_cast<const void *>(state.r2);
    text_line line;
    int chosen = fdt_check_header(fdt) == 0 ? fdt_path_offset(fdt, "/chosen") : -1;
    uint32_t system_table = chosen >= 0 ? be32_property(fdt, chosen, "vorna,uefi-system-table", 8, 1) : 0;
    if (system_table == 0 || load32(system_table) != SYSTEM_TABLE_SIGNATURE_LOW) {
        report.result("initrd table", false, line.add("unknown: no tree or system table"));
        return;
    }
    uefi_handover handover = {fdt, chosen, system_table, 0, 0, 0};
    read_map(handover);
    check_initrd(report, state, plan, find_initrd_table(handover), handover);
    check_tree_marker(report, plan, fdt);
}
