#include <stddef.h>
#include <string.h>

#include "firmware/console.h"
#include "device_tree/device_tree.h"
#include "device_tree/device_tree_check.h"
#include "dt_property_names.h"
#include "device_tree/fdt32_ld.h"
#include "libfdt.h"
#include "firmware/loader_globals.h"
#include "firmware/page_allocation.h"

namespace {

constexpr uint8_t two_cells[4] = {0, 0, 0, 2};
// The memory-map values are not known until the exit; the placeholders get
// their final lengths now, so that the exit can overwrite them in place.
constexpr uint8_t placeholder[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// A big-endian word of a tree, at compile time.
constexpr fdt32_t tree_word(uint32_t value)
{
    return __builtin_bswap32(value);
}

// The tree that fdt_create_empty_tree() writes, as a constant: the header,
// the reservation block's terminating entry and a root node without a name
// or properties; no strings. Opened into the buffer, it is what that
// function leaves there, without the library's sequential-write code.
struct empty_tree_layout {
    fdt_header header;
    // That function starts the reservation block at the header's size
    // rounded up to a whole entry.
    fdt32_t padding[2];
    fdt_reserve_entry reservations_end;
    fdt32_t structure[4];
};

constexpr empty_tree_layout empty_tree = {
    {
        tree_word(FDT_MAGIC),
        tree_word(sizeof(empty_tree_layout)),                      // totalsize
        tree_word(offsetof(empty_tree_layout, structure)),         // off_dt_struct
        tree_word(sizeof(empty_tree_layout)),                      // off_dt_strings, empty
        tree_word(offsetof(empty_tree_layout, reservations_end)),  // off_mem_rsvmap
        tree_word(FDT_LAST_SUPPORTED_VERSION),                     // version
        tree_word(FDT_LAST_COMPATIBLE_VERSION),                    // last_comp_version
        0,                                                         // boot_cpuid_phys
        0,                                                         // size_dt_strings
        tree_word(sizeof(empty_tree_layout::structure)),           // size_dt_struct
    },
    {0, 0},
    {0, 0},
    {tree_word(FDT_BEGIN_NODE), 0 /* the root's empty name */, tree_word(FDT_END_NODE), tree_word(FDT_END)},
};

void *address_pointer(uint32_t address)
{
    return reinterpret_cast<void *>(static_cast<uintptr_t>(address));
}

// The source copied into (or an empty tree made in) the 2 MiB at fdt.
bool open_tree(const fdt_source *source, void *fdt)
{
    if (source->fdt_addr == 0) {
        if (fdt_open_into(&empty_tree, fdt, DEVICE_TREE_BUFFER_SIZE) != 0)
            return false;
        // The root node is at offset 0, as in every tree.
        fdt_setprop(fdt, 0, dt_prop_address_cells, two_cells, sizeof(two_cells));
        fdt_setprop(fdt, 0, dt_prop_size_cells, two_cells, sizeof(two_cells));
        return true;
    }

    const void *tree = address_pointer(source->fdt_addr);
    if (fdt_check_header(tree) != 0) {
        console_printf(LOG_ERROR "ERROR: Device Tree header not valid!\n");
        return false;
    }
    uint32_t totalsize = fdt_header_totalsize(tree);
    if (source->fdt_size < totalsize) {
        console_printf(LOG_ERROR "ERROR: Truncated device tree! foo!\n");
        return false;
    }
    // All of it is there now; what the library would trust blindly is
    // checked before it moves a byte.
    if (check_device_tree_structure(tree) != 0) {
        console_printf(LOG_ERROR "ERROR: Device Tree header not valid!\n");
        return false;
    }
    // The library sums its block sizes in an int when it reorders a tree;
    // a source larger than the buffer never fits anyway, and refused here
    // it cannot make that sum wrap.
    if (totalsize > DEVICE_TREE_BUFFER_SIZE)
        return false;
    return fdt_open_into(tree, fdt, DEVICE_TREE_BUFFER_SIZE) == 0;
}

bool fill_tree(const fdt_source *source, const char *command_line, void *fdt)
{
    if (!open_tree(source, fdt))
        return false;

    // The kernel gets no reservations from the source; last entry first.
    for (int n = fdt_num_mem_rsv(fdt); n > 0;) {
        n--;
        fdt_del_mem_rsv(fdt, n);
    }

    int node = fdt_subnode_offset(fdt, 0, dt_node_chosen);
    if (node < 0)
        node = fdt_add_subnode(fdt, 0, dt_node_chosen);
    if (node < 0)
        return false;

    // An empty line leaves the source's own "bootargs" as it is.
    if (command_line[0] != 0 &&
        fdt_setprop(fdt, node, dt_prop_bootargs, command_line, static_cast<int>(strlen(command_line) + 1)) != 0)
        return false;

    // Looked up afresh; a failed lookup makes the next write fail.
    node = fdt_subnode_offset(fdt, 0, dt_node_chosen);

    if (fdt_setprop_u64(fdt, node, dt_prop_uefi_system_table, reinterpret_cast<uintptr_t>(system_table)) != 0 ||
        fdt_setprop(fdt, node, dt_prop_uefi_mmap_start, placeholder, 8) != 0 ||
        fdt_setprop(fdt, node, dt_prop_uefi_mmap_size, placeholder, 4) != 0 ||
        fdt_setprop(fdt, node, dt_prop_uefi_mmap_desc_size, placeholder, 4) != 0 ||
        fdt_setprop(fdt, node, dt_prop_uefi_mmap_desc_ver, placeholder, 4) != 0)
        return false;

    fdt_pack(fdt);
    return true;
}

}  // namespace

EFI_STATUS construct_device_tree(const fdt_source *source, const char *command_line, uint32_t *new_fdt)
{
    uint32_t fdt;
    if (EFI_ERROR(allocate_pages_below(DEVICE_TREE_BUFFER_SIZE, &fdt, 0xFFFFFFFF))) {
        console_printf(LOG_ERROR "ERROR: Unable to allocate memory for new device tree.\n");
        return EFI_LOAD_ERROR;
    }
    if (!fill_tree(source, command_line, address_pointer(fdt))) {
        console_printf(LOG_ERROR "ERROR: Unable to construct new device tree.\n");
        free_pages_sized(DEVICE_TREE_BUFFER_SIZE, fdt);
        return EFI_LOAD_ERROR;
    }
    *new_fdt = fdt;
    return EFI_SUCCESS;
}

bool set_memory_map_properties(void *fdt, const boot_memory_map *map)
{
    int node = fdt_subnode_offset(fdt, 0, dt_node_chosen);
    if (node < 0)
        return false;

    uint64_t start = reinterpret_cast<uintptr_t>(map->descriptors);
    return fdt_setprop_inplace_u64(fdt, node, dt_prop_uefi_mmap_start, start) == 0 &&
           fdt_setprop_inplace_u32(fdt, node, dt_prop_uefi_mmap_size, map->map_size) == 0 &&
           fdt_setprop_inplace_u32(fdt, node, dt_prop_uefi_mmap_desc_size, map->desc_size) == 0 &&
           fdt_setprop_inplace_u32(fdt, node, dt_prop_uefi_mmap_desc_ver, map->desc_ver) == 0;
}
