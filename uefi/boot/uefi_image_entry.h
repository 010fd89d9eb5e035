// The PE entry point (AddressOfEntryPoint): the firmware calls it with the
// image's handle and the system table.
#ifndef VORNA_UEFI_UEFI_IMAGE_ENTRY_H
#define VORNA_UEFI_UEFI_IMAGE_ENTRY_H

#include "firmware/efi_api.h"

// Returns only when the boot fails, with the status for the firmware.
extern "C" EFI_STATUS uefi_image_entry(EFI_HANDLE image_handle, EFI_SYSTEM_TABLE *table);

#endif
