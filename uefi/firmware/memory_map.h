// The loader's copy of the firmware memory map: a private snapshot, or,
// installed as a configuration table, the final map for the kernel.
#ifndef VORNA_UEFI_MEMORY_MAP_H
#define VORNA_UEFI_MEMORY_MAP_H

#include <stddef.h>
#include <stdint.h>

#include "firmware/efi_api.h"

// Defined once, in memory_map.cpp: a header constant would put a copy in
// every file that takes its address.
#pragma GCC visibility push(hidden)
extern const EFI_GUID BOOT_MEMORY_MAP_TABLE_GUID;
#pragma GCC visibility pop

// One pool allocation of 24 + buffer_size bytes; the kernel reads the
// installed record, so its layout is fixed.
struct boot_memory_map {
    uint32_t map_size;   // bytes of descriptors GetMemoryMap wrote
    uint32_t desc_size;  // the firmware's DescriptorSize
    uint32_t desc_ver;
    uint32_t map_key;
    uint32_t buffer_size;  // room for descriptors
    uint32_t reserved;
    alignas(8) uint8_t descriptors[];
};
static_assert(offsetof(boot_memory_map, map_key) == 12);
static_assert(offsetof(boot_memory_map, buffer_size) == 16);
static_assert(offsetof(boot_memory_map, descriptors) == 24);
static_assert(sizeof(boot_memory_map) == 24);

// A DescriptorSize smaller than the descriptor cannot be stepped by: its
// fields would overlap the next one's, and 0 would never move on. Every
// step that reads a map refuses one.
constexpr bool descriptor_size_usable(uint32_t desc_size)
{
    return desc_size >= sizeof(EFI_MEMORY_DESCRIPTOR);
}

// A new record holding the current map, with room for 32 more descriptors;
// with install set also installed under BOOT_MEMORY_MAP_TABLE_GUID. On
// failure nothing stays allocated or installed and *map is untouched. The
// caller frees the record with FreePool (after uninstalling it).
// EFI_LOAD_ERROR as well for a descriptor size below the structure's and
// for a map whose room would not fit in 32 bits.
EFI_STATUS get_boot_memory_map(boot_memory_map **map, bool install);

// The current map fetched anew into the record's room (buffer_size bytes);
// the firmware's status, or EFI_LOAD_ERROR for a descriptor size below the
// structure's. Allocates, installs and frees nothing.
EFI_STATUS refill_boot_memory_map(boot_memory_map *map);

#endif
