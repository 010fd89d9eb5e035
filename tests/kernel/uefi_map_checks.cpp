// The checks of the final memory map that the tree names.
#include "libfdt.h"
#include "uefi_check_parts.h"
#include "uefi_firmware_layout.h"

namespace {

struct descriptor {
    uint32_t type;
    uint64_t physical_start;
    uint64_t virtual_start;
    uint64_t end;
    uint64_t attribute;
};

descriptor read_descriptor(uint32_t address)
{
    uint64_t start = load64(address + DESC_PHYSICAL_START);
    return {load32(address + DESC_TYPE), start, load64(address + DESC_VIRTUAL_START),
            start + load64(address + DESC_NUMBER_OF_PAGES) * EFI_PAGE_SIZE, load64(address + DESC_ATTRIBUTE)};
}

// Whether EfiLoaderData descriptors cover [start, end) without a gap.
bool covered_by_loader_data(const uefi_handover &handover, uint64_t start, uint64_t end)
{
    while (start < end) {
        uint64_t next = start;
        for (uint32_t offset = 0; offset < handover.map_size; offset += handover.desc_size) {
            descriptor d = read_descriptor(handover.map + offset);
            if (d.type == EFI_LOADER_DATA && d.physical_start <= start && start < d.end) {
                next = d.end;
                break;
            }
        }
        if (next == start)
            return false;
        start = next;
    }
    return true;
}

text_line &add_hex64(text_line &line, uint64_t value)
{
    if (value >> 32)
        line.add_hex(static_cast<uint32_t>(value >> 32)).add(":");
    return line.add_hex(static_cast<uint32_t>(value));
}

// The loader's assignment: upwards from the base in map order, each region
// widened down to its 64 KiB granule, 2 MiB-aligned ones of at least 2 MiB
// on a 2 MiB boundary.
uint64_t assign_virtual(uint64_t &next, const descriptor &d)
{
    uint64_t base = d.physical_start & ~(GRANULE_SMALL - 1);
    uint64_t size = d.end - base;
    bool large = (d.physical_start & (GRANULE_LARGE - 1)) == 0 && size >= GRANULE_LARGE;
    uint64_t granule = large ? GRANULE_LARGE : GRANULE_SMALL;
    next = ((next - 1) | (granule - 1)) + 1;
    uint64_t assigned = next + (d.physical_start & (GRANULE_SMALL - 1));
    next += size;
    return assigned;
}

}  // namespace

int memory_type_at(const uefi_handover &handover, uint32_t address)
{
    for (uint32_t offset = 0; offset < handover.map_size; offset += handover.desc_size) {
        descriptor d = read_descriptor(handover.map + offset);
        if (d.physical_start <= address && address < d.end)
            return static_cast<int>(d.type);
    }
    return -1;
}

// The kernel's reservation and the tree are the loader's data; the map
// itself lies in memory the kernel reclaims only once it has read it.
void check_memory_types(check_report &report, const entry_state &state, const uefi_handover &handover)
{
    text_line line;
    if (handover.map == 0 || handover.fdt == nullptr) {
        report.result("memory types", false, line.add("unknown: no memory map"));
        return;
    }
    uint32_t reserve = state.entry_address - KERNEL_OFFSET + RESERVATION_OFFSET;
    uint32_t tree_end = state.r2 + fdt_totalsize(handover.fdt);
    bool kernel = covered_by_loader_data(handover, reserve, static_cast<uint64_t>(reserve) + RESERVATION_SIZE);
    bool tree = covered_by_loader_data(handover, state.r2, tree_end);
    int map_type = memory_type_at(handover, handover.map - MAP_RECORD_DESCRIPTORS);
    line.add("reservation ").add_hex(reserve).add(kernel ? " in" : " NOT in").add(" EfiLoaderData, tree ");
    line.add(tree ? "in" : "NOT in").add(" it, map record in type ");
    (map_type < 0 ? line.add("none") : line.add_decimal(map_type)).add(" (expected 9)");
    report.result("memory types", kernel && tree && map_type == static_cast<int>(EFI_ACPI_RECLAIM_MEMORY), line);
}

// novamap: every runtime region keeps VirtualStart = PhysicalStart;
// otherwise each carries the virtual address the loader assigned and the
// firmware accepted.
void check_runtime_descriptors(check_report &report, const uefi_plan &plan, const uefi_handover &handover)
{
    text_line line;
    if (handover.map == 0) {
        report.result("runtime regions", false, line.add("unknown: no memory map"));
        return;
    }
    uint32_t count = 0;
    uint64_t next = RUNTIME_VIRTUAL_BASE;
    bool ok = true;
    for (uint32_t offset = 0; offset < handover.map_size; offset += handover.desc_size) {
        descriptor d = read_descriptor(handover.map + offset);
        if (!(d.attribute & EFI_MEMORY_RUNTIME))
            continue;
        ++count;
        uint64_t expected = plan.novamap ? d.physical_start : assign_virtual(next, d);
        if (ok && d.virtual_start != expected) {
            ok = false;
            add_hex64(line.add("at "), d.physical_start).add(" VirtualStart ");
            add_hex64(line, d.virtual_start).add(" (expected ");
            add_hex64(line, expected).add("), ");
        }
    }
    line.add_decimal(count).add(plan.novamap ? " at their physical addresses" : " at assigned virtual addresses");
    // Both firmwares keep runtime services, so a map without them is wrong.
    report.result("runtime regions", ok && count > 0, line);
}
