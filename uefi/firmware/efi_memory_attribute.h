// The memory-attribute protocol (UEFI 2.10), written from the UEFI
// specification's layouts with the base types of efi_api.h.
#ifndef VORNA_UEFI_EFI_MEMORY_ATTRIBUTE_H
#define VORNA_UEFI_EFI_MEMORY_ATTRIBUTE_H

#include "firmware/efi_api.h"

struct EFI_MEMORY_ATTRIBUTE_PROTOCOL {
    EFI_STATUS (*GetMemoryAttributes)(EFI_MEMORY_ATTRIBUTE_PROTOCOL *This, EFI_PHYSICAL_ADDRESS BaseAddress,
                                      UINT64 Length, UINT64 *Attributes);
    EFI_STATUS (*SetMemoryAttributes)(EFI_MEMORY_ATTRIBUTE_PROTOCOL *This, EFI_PHYSICAL_ADDRESS BaseAddress,
                                      UINT64 Length, UINT64 Attributes);
    EFI_STATUS (*ClearMemoryAttributes)(EFI_MEMORY_ATTRIBUTE_PROTOCOL *This, EFI_PHYSICAL_ADDRESS BaseAddress,
                                        UINT64 Length, UINT64 Attributes);
};

constexpr EFI_GUID EFI_MEMORY_ATTRIBUTE_PROTOCOL_GUID = {
    0xf4560cf6, 0x40ec, 0x4b4a, {0xa1, 0x92, 0xbf, 0x1d, 0x57, 0xd0, 0xb1, 0x89}};

#endif
