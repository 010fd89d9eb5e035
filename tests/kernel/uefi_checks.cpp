// The UEFI checks in order, and those of the tree in r2 and its /chosen.
#include "uefi_checks.h"

#include <string.h>

#include "libfdt.h"
#include "tpm_checks.h"
#include "uefi_check_parts.h"
#include "uefi_firmware_layout.h"

namespace {

constexpr char chosen_path[] = "/chosen";
constexpr uint32_t PLACEHOLDER = 0xffffffff;

// The property's value when it exists with exactly this length.
const uint8_t *property(const uefi_handover &handover, const char *name, int length)
{
    // libfdt sets found to the value's length, or to a negative error code when it returns null.
    // The exact match lets callers read be32(value + 4) of an 8-byte property without leaving it.
    // Callers test handover.chosen first, since a negative offset names no node.
    int found;
    const void *value = fdt_getprop(handover.fdt, handover.chosen, name, &found);
    return value != nullptr && found == length ? static_cast<const uint8_t *>(value) : nullptr;
}

// Tree cells are big-endian whatever the CPU's byte order, so the bytes 00 00 00 28 give 0x28.
uint32_t be32(const uint8_t *p)
{
    return fdt32_ld(reinterpret_cast<const fdt32_t *>(p));
}

void unknown(check_report &report, const char *name, const char *what)
{
    text_line line;
    line.add("unknown: ").add(what);
    report.result(name, false, line);
}

}  // namespace

// The order matters: check_uefi_tree fills in fdt and chosen, check_system_table and
// check_memory_map_properties build on them to fill in the rest, and the other checks only read
// the result. A check moved ahead of its source would find the "not found" values and fail.
void check_uefi_handover(check_report &report, const entry_state &state)
{
    const uefi_plan &plan = uefi_plan_block;
    if (!plan.active)
        return;
    // Starts as "nothing found": offset 0 would be the tree's root node, so a missing /chosen is
    // -1.
    uefi_handover handover = {nullptr, -1, 0, 0, 0, 0};
    check_uefi_tree(report, state, handover);
    check_kernel_base(report, state);
    check_bootargs(report, plan, handover);
    check_memory_reservations(report, handover);
    check_system_table(report, handover);
    check_memory_map_properties(report, handover);
    check_memory_types(report, state, handover);
    check_runtime_descriptors(report, plan, handover);
    if (plan.novamap)
        check_configuration_tables(report, state, handover);
    check_seed_table(report, handover);
    check_pci_bus_master(report, handover);
    check_tpm_measurements(report, handover);
    check_display_info(report, plan, handover);
}

void check_uefi_tree(check_report &report, const entry_state &state, uefi_handover &handover)
{
    const void *fdt = reinterpret_cast<const void *>(state.r2);
    text_line line;
    line.add("r2 ").add_hex(state.r2);
    // Returning here leaves fdt null and chosen negative, which the later checks test before they
    // touch the tree.
    if (fdt_check_header(fdt) != 0) {
        report.result("tree", false, line.add(" holds no valid tree"));
        return;
    }
    // Packed: only what it uses, not the 2 MiB of its buffer.
    uint32_t size = fdt_totalsize(fdt);
    // Stored before the verdict, so a tree that lacks /chosen still gets its memory reservations
    // checked.
    handover.fdt = fdt;
    handover.chosen = fdt_path_offset(fdt, chosen_path);
    line.add(", totalsize ").add_hex(size).add(handover.chosen >= 0 ? ", /chosen" : ", no /chosen");
    report.result("tree", size < TREE_BUFFER_SIZE && handover.chosen >= 0, line);
}

void check_kernel_base(check_report &report, const entry_state &state)
{
    text_line line;
    line.add("runs at ").add_hex(state.entry_address).add(" (expected a 2 MiB boundary + 0x8000)");
    // The mask keeps the offset within 2 MiB: 0x40208000 leaves 0x8000 and passes, 0x40108000
    // leaves 0x108000 and fails.
    report.result("kernel base", (state.entry_address & (KERNEL_BASE_ALIGN - 1)) == KERNEL_OFFSET, line);
}

void check_bootargs(check_report &report, const uefi_plan &plan, const uefi_handover &handover)
{
    if (handover.chosen < 0)
        return unknown(report, "bootargs", "no /chosen");
    int length;
    const char *found = static_cast<const char *>(fdt_getprop(handover.fdt, handover.chosen, "bootargs", &length));
    text_line line;
    if (!plan.bootargs_present) {
        line.add(found ? "present (expected none)" : "none (expected none)");
        report.result("bootargs", found == nullptr, line);
        return;
    }
    // With its NUL, nothing behind it.
    size_t expected = strlen(plan.bootargs) + 1;
    // The length is compared before memcmp, so no byte past the property is read. For "quiet" the
    // property must be 6 bytes long.
    bool ok = found != nullptr && static_cast<size_t>(length) == expected &&
              memcmp(found, plan.bootargs, expected) == 0;
    line.add("\"").add(found ? found : "(none)").add("\", length ").add_decimal(found ? length : 0);
    line.add(" (expected \"").add(plan.bootargs).add("\")");
    report.result("bootargs", ok, line);
}

void check_memory_reservations(check_report &report, const uefi_handover &handover)
{
    if (handover.fdt == nullptr)
        return unknown(report, "memory reservations", "no tree");
    // A negative count is a libfdt error; it is printed as 0 but still fails, because only an
    // exact 0 passes.
    int count = fdt_num_mem_rsv(handover.fdt);
    text_line line;
    line.add_decimal(count < 0 ? 0 : count).add(count < 0 ? " (unreadable)" : " entries").add(" (expected none)");
    report.result("memory reservations", count == 0, line);
}

void check_system_table(check_report &report, uefi_handover &handover)
{
    if (handover.chosen < 0)
        return unknown(report, "system table", "no /chosen");
    const uint8_t *value = property(handover, "vorna,uefi-system-table", 8);
    if (value == nullptr)
        return unknown(report, "system table", "no 8-byte vorna,uefi-system-table");
    // A 64-bit address is stored as two cells, high word first. This code addresses memory with 32
    // bits, so the high word must be 0.
    uint32_t high = be32(value), address = be32(value + 4);
    text_line line;
    line.add("at ").add_hex(address);
    // Tested before the first load32, which needs a word-aligned address.
    if (high != 0 || address == 0 || (address & 3) != 0) {
        report.result("system table", false, line.add(" (high word ").add_hex(high).add(")"));
        return;
    }
    bool ok = load32(address) == SYSTEM_TABLE_SIGNATURE_LOW && load32(address + 4) == SYSTEM_TABLE_SIGNATURE_HIGH;
    line.add(ok ? ", signature IBI SYST" : ", wrong signature");
    report.result("system table", ok, line);
    // Stored only once the signature matches, so a nonzero system_table means a table was
    // recognised there.
    if (ok)
        handover.system_table = address;
}

// The four values in /chosen, no placeholder left, and the record behind
// the descriptors saying the same.
void check_memory_map_properties(check_report &report, uefi_handover &handover)
{
    constexpr const char *name = "memory map properties";
    if (handover.chosen < 0)
        return unknown(report, name, "no /chosen");
    const uint8_t *start = property(handover, "vorna,uefi-mmap-start", 8);
    const uint8_t *size = property(handover, "vorna,uefi-mmap-size", 4);
    const uint8_t *desc_size = property(handover, "vorna,uefi-mmap-desc-size", 4);
    const uint8_t *desc_ver = property(handover, "vorna,uefi-mmap-desc-ver", 4);
    if (!start || !size || !desc_size || !desc_ver)
        return unknown(report, name, "a property is missing or of the wrong length");
    uint32_t high = be32(start), map = be32(start + 4);
    uint32_t values[3] = {be32(size), be32(desc_size), be32(desc_ver)};
    text_line line;
    line.add("start ").add_hex(map).add(", size ").add_hex(values[0]).add(", desc size ").add_hex(values[1]);
    line.add(", desc ver ").add_hex(values[2]);
    // The start counts as a placeholder only when both of its halves are all ones; one such half
    // alone ends up as implausible.
    bool placeholder = (high == PLACEHOLDER && map == PLACEHOLDER) || values[0] == PLACEHOLDER ||
                       values[1] == PLACEHOLDER || values[2] == PLACEHOLDER;
    // A map below 24 would wrap the subtraction that finds the record. The descriptor size must be
    // at least 40 and a multiple of 8, so 48 passes while 36 and 44 fail; being nonzero, it also
    // keeps the loops that step through the map moving.
    if (placeholder || high != 0 || map < MAP_RECORD_DESCRIPTORS || (map & 7) != 0 || values[1] < DESC_MIN_SIZE ||
        (values[1] & 7) != 0 || values[0] == 0) {
        report.result(name, false, line.add(placeholder ? " (placeholder left)" : " (implausible)"));
        return;
    }
    // The header sits directly before the descriptors: a map at 0x48000018 has its record at
    // 0x48000000.
    uint32_t record = map - MAP_RECORD_DESCRIPTORS;
    // The first three fields must match exactly, while the buffer may be larger than the map it
    // holds.
    bool agrees = load32(record + MAP_RECORD_MAP_SIZE) == values[0] &&
                  load32(record + MAP_RECORD_DESC_SIZE) == values[1] &&
                  load32(record + MAP_RECORD_DESC_VER) == values[2] &&
                  load32(record + MAP_RECORD_BUFFER_SIZE) >= values[0];
    line.add(agrees ? ", the record agrees" : ", the record differs");
    report.result(name, agrees, line);
    // The three fields are set together or not at all, so later checks need only test map against
    // 0.
    if (agrees) {
        handover.map = map;
        handover.map_size = values[0];
        handover.desc_size = values[1];
    }
}
