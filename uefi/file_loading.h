// Files named by an option of the load options ("dtb=", "initrd="), loaded
// back to back into one block of pages.
#ifndef VORNA_UEFI_FILE_LOADING_H
#define VORNA_UEFI_FILE_LOADING_H

#include <stdint.h>

#include "efi_file_protocols.h"

// EFI_SUCCESS with the block and its byte count; EFI_NOT_READY with both 0
// when nothing was loaded; any other status with neither written and
// nothing allocated. The key is key_length bytes of UTF-16, without a NUL.
EFI_STATUS load_files_from_option(EFI_LOADED_IMAGE_PROTOCOL *image, const CHAR16 *key, int32_t key_length,
                                  uint32_t soft_limit, uint32_t hard_limit, uint32_t *address, uint32_t *size);

#endif
