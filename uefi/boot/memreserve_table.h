// The memory-reservation table for the kernel: 16 zero bytes, whose meaning
// the kernel alone gives them.
#ifndef VORNA_UEFI_MEMRESERVE_TABLE_H
#define VORNA_UEFI_MEMRESERVE_TABLE_H

#include <stddef.h>
#include <stdint.h>

#include "firmware/efi_api.h"

constexpr EFI_GUID MEMRESERVE_TABLE_GUID = {
    0x888eb0c6, 0x8ede, 0x4ff5, {0xa8, 0xf0, 0x9a, 0xee, 0x5c, 0xb9, 0x77, 0xc2}};

// The fields are named by their place: the loader only zeroes them.
struct memreserve_table {
    uint32_t u32_at_0;
    uint32_t u32_at_4;
    uint64_t u64_at_8;
};
static_assert(offsetof(memreserve_table, u32_at_4) == 4);
static_assert(offsetof(memreserve_table, u64_at_8) == 8);
static_assert(sizeof(memreserve_table) == 16);

// Allocates, zeroes and installs the table; a failure is only reported, and
// a record the firmware refused to install is freed again.
void install_memreserve_table();

#endif
