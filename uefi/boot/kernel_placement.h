// The memory the start-up code unpacks the kernel into.
#ifndef VORNA_UEFI_KERNEL_PLACEMENT_H
#define VORNA_UEFI_KERNEL_PLACEMENT_H

#include <stdint.h>

#include "firmware/efi_api.h"

// The kernel base is 2 MiB-aligned; the reservation starts this far above
// it (the start-up code's page directory and the kernel lie above).
constexpr uint32_t KERNEL_BASE_ALIGNMENT = 0x200000;
constexpr uint32_t KERNEL_RESERVE_OFFSET = 0x3000;
// The least reservation; a kernel that would run past its end gets more.
constexpr uint32_t KERNEL_RESERVE_SIZE = 0x2000000;

// Reserves [reserve_addr, reserve_addr + reserve_size) for the kernel, with
// reserve_addr = a 2 MiB-aligned kernel base + 0x3000 and the kernel
// destination at the base + KERNEL_TEXT_OFFSET; reserve_size is 32 MiB, or
// the unpacked kernel's reach from reserve_addr in whole pages when that is
// more. All outputs are written on success only.
EFI_STATUS place_kernel_image(uint32_t *kernel_destination, uint32_t *reserve_addr, uint32_t *reserve_size);

// Moves an image of image_size bytes into new pages of allocation_size
// bytes, at preferred when the firmware gives that place, else at the first
// fit above minimum; updates *address. The old copy stays allocated.
EFI_STATUS relocate_image(uint32_t *address, uint32_t image_size, uint32_t allocation_size, uint32_t preferred,
                          uint32_t alignment, uint32_t minimum);

#endif
