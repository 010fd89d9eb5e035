// The exit from boot services: the final memory map installed for the
// kernel, its facts written by a callback, ExitBootServices with one retry
// for a stale map key.
#ifndef VORNA_UEFI_EXIT_BOOT_SERVICES_H
#define VORNA_UEFI_EXIT_BOOT_SERVICES_H

#include <stdint.h>

#include "firmware/efi_api.h"
#include "firmware/memory_map.h"

// What the callback works on; everything is allocated before the exit.
struct exit_boot_context {
    boot_memory_map *memory_map;  // the final map, set at each callback
    void *runtime_map;            // NULL with novamap_flag
    uint32_t runtime_count;       // descriptors in runtime_map
    void *new_fdt;
    uint32_t runtime_capacity;  // bytes of runtime_map
};

// Runs between the last GetMemoryMap and ExitBootServices: it must
// allocate, free, print and call nothing.
typedef EFI_STATUS (*exit_boot_callback)(boot_memory_map *map, exit_boot_context *context);

// EFI_SUCCESS once boot services are gone. A failure before the first
// ExitBootServices call leaves no map installed (one the firmware refuses
// to remove stays allocated as well); after it, the map stays.
EFI_STATUS exit_boot_services_with_map(EFI_HANDLE image_handle, exit_boot_context *context,
                                       exit_boot_callback callback);

// The callback: builds the runtime map from the final map and writes the
// map's place and shape into the tree's placeholders. Hidden, so that its
// address is formed relative to the program counter.
#pragma GCC visibility push(hidden)
EFI_STATUS update_fdt_memory_map(boot_memory_map *map, exit_boot_context *context);
#pragma GCC visibility pop

#endif
