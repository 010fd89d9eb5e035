// RAM start from the boot loader's device tree.
//
// This runs before the global offset table is fixed up and before the
// zero-initialised data is cleared: no globals, no writable statics, nothing
// reached through the table. The names come from read-only data next to the
// code; every working value lives in registers and on the start-up stack.
#include "ram_start_finder.h"

#include <stddef.h>
#include <string.h>

#include "dt_property_names.h"
#include "fdt_block_alignment.h"
#include "libfdt.h"

namespace {

constexpr uint32_t no_candidate = 0xffffffff;
constexpr uint32_t ram_start_align_mask = 0x1fffff;  // 2 MiB - 1
// The highest start that still has a 2 MiB-aligned successor below 4 GiB.
constexpr uint32_t highest_alignable_start = 0xffe00000;

}  // namespace

uint32_t dt_root_cell_count(const void *tree, const char *name)
{
    int root = fdt_path_offset(tree, dt_path_root);
    if (root < 0)
        return 1;
    int len;
    auto *value = static_cast<const fdt32_t *>(fdt_getprop(tree, root, name, &len));
    if (value == nullptr || len < 4)
        return 1;
    return fdt32_to_cpu(value[0]);
}

uint64_t dt_read_cells(const uint32_t *cells, uint32_t count)
{
    if (count >= 2)
        return static_cast<uint64_t>(fdt32_to_cpu(cells[0])) << 32 | fdt32_to_cpu(cells[1]);
    return fdt32_to_cpu(cells[0]);
}

extern "C" uint32_t find_usable_ram_start(uint32_t fallback, const void *tree)
{
    // r2 may hold anything (0, an ATAG list, garbage): only its first word is
    // read before the library has checked the structure.
    if (tree == nullptr || fdt_magic(tree) != FDT_MAGIC)
        return fallback;
    // The library's word loads would fault on misplaced blocks here, with
    // the MMU still off.
    if (!fdt_blocks_aligned(tree))
        return fallback;

    uint32_t address_cells = dt_root_cell_count(tree, dt_prop_address_cells);
    uint32_t size_cells = dt_root_cell_count(tree, dt_prop_size_cells);
    if ((address_cells != 1 && address_cells != 2) || (size_cells != 1 && size_cells != 2))
        return fallback;
    uint32_t cells = address_cells + size_cells;

    // The first entry of the usable range, when /chosen has one.
    bool have_range = false;
    uint32_t range_start = 0;
    uint64_t range_end = 0;
    int chosen = fdt_path_offset(tree, dt_path_chosen);
    if (chosen >= 0) {
        int len;
        auto *entry = static_cast<const fdt32_t *>(fdt_getprop(tree, chosen, dt_prop_usable_memory_range, &len));
        if (entry != nullptr && static_cast<uint32_t>(len) >= 4 * cells) {
            uint64_t size = dt_read_cells(entry + address_cells, size_cells);
            // A range that is empty or lies above 4 GiB leaves nothing the
            // kernel could be placed in from here.
            if (size == 0)
                return fallback;
            if (address_cells == 2 && entry[0] != 0)
                return fallback;
            range_start = fdt32_to_cpu(entry[address_cells - 1]);
            range_end = range_start + size;
            have_range = true;
        }
    }

    int offset = fdt_next_node(tree, -1, nullptr);
    if (offset < 0)
        return fallback;
    uint32_t lowest = no_candidate;
    // A negative offset ends the walk, at the tree's end or at a structural
    // error; the candidates found up to there stand.
    for (; offset >= 0; offset = fdt_next_node(tree, offset, nullptr)) {
        // Only a value that holds its NUL is compared: strcmp on one without
        // would read on past the property, and past the tree's end when the
        // value comes last.
        int type_len;
        auto *type = static_cast<const char *>(fdt_getprop(tree, offset, dt_prop_device_type, &type_len));
        if (type == nullptr || memchr(type, '\0', static_cast<size_t>(type_len)) == nullptr ||
            strcmp(type, dt_device_type_memory) != 0)
            continue;

        // "vorna,usable-memory" replaces "reg" whenever it exists, even when
        // it is too short to hold one entry.
        int len;
        auto *entry = static_cast<const fdt32_t *>(fdt_getprop(tree, offset, dt_prop_usable_memory, &len));
        if (entry == nullptr)
            entry = static_cast<const fdt32_t *>(fdt_getprop(tree, offset, dt_prop_reg, &len));
        if (entry == nullptr)
            continue;

        // Whole entries only: a partial trailing entry is ignored.
        for (uint32_t left = static_cast<uint32_t>(len) / 4; left >= cells; left -= cells, entry += cells) {
            uint64_t size = dt_read_cells(entry + address_cells, size_cells);
            if (size == 0)
                continue;
            if (address_cells == 2 && entry[0] != 0)
                continue;  // above 4 GiB
            uint32_t base = fdt32_to_cpu(entry[address_cells - 1]);
            uint64_t end = base + size;
            if (have_range) {
                uint32_t start = base > range_start ? base : range_start;
                uint64_t limit = end < range_end ? end : range_end;
                if (start < limit && start < lowest)
                    lowest = start;
            } else {
                // Memory that holds the guess confirms it as it stands.
                if (base <= fallback && fallback < end)
                    return fallback;
                if (base < lowest)
                    lowest = base;
            }
        }
    }

    if (lowest == no_candidate)
        return fallback;
    // Rounding a start above 0xffe00000 up to 2 MiB would wrap to 0; no
    // aligned start below 4 GiB exists for it, so the guess stands.
    if (lowest > highest_alignable_start)
        return fallback;
    return ((lowest - 1) | ram_start_align_mask) + 1;
}
