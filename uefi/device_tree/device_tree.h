// The device tree the kernel gets: the source tree's choice ("dtb=" files
// with Secure Boot off, else the firmware's, else none) and the new tree,
// built in 2 MiB of its own with the loader's properties in /chosen.
#ifndef VORNA_UEFI_DEVICE_TREE_H
#define VORNA_UEFI_DEVICE_TREE_H

#include <stdint.h>

#include "firmware/efi_api.h"
#include "firmware/memory_map.h"

constexpr uint32_t DEVICE_TREE_BUFFER_SIZE = 0x200000;

// The tree the new one is made from.
struct fdt_source {
    uint32_t fdt_addr;  // 0: none
    uint32_t fdt_size;  // bytes loaded, or the firmware tree's totalsize
    bool from_files;    // the loader's pages, freed when the boot fails
};

// The firmware's tree under EFI_DTB_TABLE_GUID when its header is valid,
// with its totalsize in *size; NULL otherwise (*size untouched).
void *get_fdt_from_config_table(uint32_t *size);

// Chooses the source and says which it is. EFI_LOAD_ERROR when "dtb=" files
// were named but could not be loaded (source then empty).
EFI_STATUS choose_device_tree_source(EFI_LOADED_IMAGE_PROTOCOL *loaded_image, const char *command_line,
                                     fdt_source *source);

// Builds and packs the new tree from the source. On failure it has printed
// why and given its 2 MiB back, and returns EFI_LOAD_ERROR.
EFI_STATUS construct_device_tree(const fdt_source *source, const char *command_line, uint32_t *new_fdt);

// Writes the final memory map into the new tree, over the placeholders of
// the same lengths that construction left in /chosen. False when /chosen or
// one of them is not there.
bool set_memory_map_properties(void *fdt, const boot_memory_map *map);

#endif
