// The loader's spine after the kernel's memory is reserved: the steps that
// hand firmware facts to the kernel as configuration tables, in their fixed
// order, ending in the exit from boot services and the hand-over.
#ifndef VORNA_UEFI_BOOT_SEQUENCE_H
#define VORNA_UEFI_BOOT_SEQUENCE_H

#include <stdint.h>

#include "firmware/efi_api.h"

// Returns only when the boot has failed.
EFI_STATUS run_boot_sequence(EFI_HANDLE image_handle, EFI_LOADED_IMAGE_PROTOCOL *loaded_image,
                             uint32_t kernel_destination, char *command_line);

// Highest address for the initial RAM disk: the 4 MiB boundary at or below
// the kernel destination plus 512 MiB, held at the top of the 32-bit space
// for destinations from 0xE0000000 on, where the sum would wrap to a low
// address.
constexpr uint32_t initrd_hard_limit(uint32_t kernel_destination)
{
    uint32_t boundary = kernel_destination & 0xFFC00000;
    constexpr uint32_t reach = 0x20000000;
    return boundary > 0xFFFFFFFF - reach ? 0xFFFFFFFF : boundary + reach;
}

#endif
