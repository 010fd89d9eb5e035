// Files named by an option of the load options ("dtb=", "initrd="), all
// sized first and then read back to back into one block of pages. A name is
// a device-path text, or a path on the volume the image was loaded from.
#ifndef VORNA_UEFI_FILE_LOADING_H
#define VORNA_UEFI_FILE_LOADING_H

#include <stdint.h>

#include "firmware/efi_file_protocols.h"

#pragma GCC visibility push(hidden)

// The firmware's text-to-device-path protocol once found; kept for the rest
// of the boot.
extern EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL *device_path_from_text;

#pragma GCC visibility pop

// EFI_SUCCESS with the block and its byte count; EFI_NOT_READY with both 0
// when nothing was loaded; any other status with neither written and
// nothing allocated. The key is key_length bytes of UTF-16, without a NUL.
// A block is sought below soft_limit first when that lies below hard_limit,
// and below hard_limit when that attempt runs out of resources.
EFI_STATUS load_files_from_option(EFI_LOADED_IMAGE_PROTOCOL *image, const CHAR16 *key, int32_t key_length,
                                  uint32_t soft_limit, uint32_t hard_limit, uint32_t *address, uint32_t *size);

// May replace the options that one scan reads (never the image's own);
// this system keeps them as they are.
void adjust_load_options(const CHAR16 **options, uint32_t *options_size);

#endif
