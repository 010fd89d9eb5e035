// The initial RAM disk: from the firmware's LoadFile2 provider on the initrd
// media device path, else from the files "initrd=" names, recorded for the
// kernel in a configuration table.
#ifndef VORNA_UEFI_INITRD_H
#define VORNA_UEFI_INITRD_H

#include <stddef.h>
#include <stdint.h>

#include "firmware/efi_file_protocols.h"

constexpr EFI_GUID VORNA_EFI_INITRD_MEDIA_GUID = {
    0x5568e427, 0x68fc, 0x4f3d, {0xac, 0x74, 0xca, 0x55, 0x52, 0x31, 0xcc, 0x68}};

// The configuration table under VORNA_EFI_INITRD_MEDIA_GUID.
struct initrd_table {
    uint32_t base;
    uint32_t size;
};
static_assert(offsetof(initrd_table, size) == 4 && sizeof(initrd_table) == 8);

// A vendor media node with VORNA_EFI_INITRD_MEDIA_GUID, then the end node.
struct initrd_media_path {
    EFI_DEVICE_PATH_PROTOCOL vendor;
    EFI_GUID vendor_guid;
    EFI_DEVICE_PATH_PROTOCOL end;
};
static_assert(offsetof(initrd_media_path, vendor_guid) == 4 && offsetof(initrd_media_path, end) == 20);
static_assert(sizeof(initrd_media_path) == 24);

#pragma GCC visibility push(hidden)
extern const initrd_media_path initrd_media_device_path;
#pragma GCC visibility pop

// EFI_SUCCESS when a RAM disk was loaded and its table installed (written
// to *table when table is not NULL, and the bytes of pages under it to
// *held), when "noinitrd" was given, or when neither way offers one. Any
// other status is a failure, reported, with nothing left allocated. Either
// way no earlier table stays installed. The device-path route allocates
// below hard_limit; "initrd=" files below the limits of
// load_files_from_option.
EFI_STATUS load_initrd(EFI_LOADED_IMAGE_PROTOCOL *image, uint32_t soft_limit, uint32_t hard_limit, initrd_table **table,
                       uint32_t *held = nullptr);

// Gives back what load_initrd loaded, for a boot that failed after it: the
// table is removed, and its memory and the RAM disk's pages are freed once
// the firmware no longer lists it. Nothing for NULL.
void unload_initrd(initrd_table *table, uint32_t held);

#endif
