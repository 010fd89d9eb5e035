// The runtime virtual map: copies of the memory descriptors that the
// firmware's runtime services keep using after the exit, with the virtual
// addresses they get, as SetVirtualAddressMap wants them.
#ifndef VORNA_UEFI_RUNTIME_MAP_H
#define VORNA_UEFI_RUNTIME_MAP_H

#include <stdint.h>

#include "firmware/efi_api.h"

// The first virtual address handed out; the rest follow upwards.
constexpr uint64_t RUNTIME_VIRTUAL_BASE = 0x20000000;

// A pool buffer as large as a GetMemoryMap size probe reports, in
// *capacity, with the probe's descriptor size and version. EFI_LOAD_ERROR
// when the probe is not answered with EFI_BUFFER_TOO_SMALL, else
// AllocatePool's status; the outputs are written on success. EFI_LOAD_ERROR
// too for a descriptor size below the structure's.
EFI_STATUS allocate_runtime_map(void **runtime_map, uint32_t *descriptor_size, uint32_t *descriptor_version,
                                uint32_t *capacity);

// Gives every EFI_MEMORY_RUNTIME descriptor of the map its virtual address
// and, unless novamap_flag, copies it into runtime_map; *count is the number
// copied. EFI_LOAD_ERROR, with the copy cut short, when the descriptors do
// not fit into capacity bytes (the map has grown since the probe).
EFI_STATUS build_runtime_map(uint8_t *descriptors, uint32_t map_size, uint32_t desc_size, void *runtime_map,
                             uint32_t capacity, uint32_t *count);

#endif
