// Firmware pages for the loader, all below 4 GiB. Addresses and sizes stay
// 32 bits; the firmware gets them as 64-bit values with a zero high word.
#ifndef VORNA_UEFI_PAGE_ALLOCATION_H
#define VORNA_UEFI_PAGE_ALLOCATION_H

#include <stdint.h>

#include "firmware/efi_api.h"

// Whole 4 KiB pages for size bytes.
constexpr uint32_t pages_for_size(uint32_t size)
{
    return (size >> EFI_PAGE_SHIFT) + ((size & (EFI_PAGE_SIZE - 1)) != 0);
}

// EfiLoaderData pages for size bytes lying wholly at or below max; *address
// is written only on success.
EFI_STATUS allocate_pages_below(uint32_t size, uint32_t *address, uint32_t max);

// EfiLoaderData pages for size bytes at the first place in the firmware's
// map order that is conventional, not hot-pluggable, at or above minimum,
// aligned to alignment (a power of two) and wholly below 4 GiB. *address is
// written only on success; EFI_NOT_FOUND when no place was taken.
EFI_STATUS allocate_pages_above(uint32_t size, uint32_t alignment, uint32_t *address, uint32_t minimum);

// Returns the pages of size bytes at address; size 0 frees nothing.
void free_pages_sized(uint32_t size, uint32_t address);

#endif
