// The boot sequence's last step: runtime map, new device tree, exit from
// boot services, runtime virtual map and the hand-over to the start-up code.
#ifndef VORNA_UEFI_INSTALL_FDT_AND_EXIT_H
#define VORNA_UEFI_INSTALL_FDT_AND_EXIT_H

#include <stdint.h>

#include "firmware/efi_api.h"

// Does not return when it succeeds. On failure it has released the new
// tree, a tree loaded from "dtb=" files and the runtime map, and returns
// EFI_LOAD_ERROR, or the status of the runtime map's allocation.
EFI_STATUS install_fdt_and_exit_boot_services(EFI_HANDLE image_handle, EFI_LOADED_IMAGE_PROTOCOL *loaded_image,
                                              uint32_t kernel_destination, const char *command_line);

#endif
