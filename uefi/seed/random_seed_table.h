// The random seed handed to the kernel as a configuration table: fresh bytes
// of the firmware's RNG, the "RandomSeed" variable (deleted once read) and
// the seed of a table that an earlier boot stage installed, back to back.
#ifndef VORNA_UEFI_RANDOM_SEED_TABLE_H
#define VORNA_UEFI_RANDOM_SEED_TABLE_H

#include <stddef.h>
#include <stdint.h>

#include "firmware/efi_api.h"

// The table's GUID, and the vendor GUID of the variable "RandomSeed".
constexpr EFI_GUID RANDOM_SEED_TABLE_GUID = {
    0x1ce1e5bc, 0x7ceb, 0x42f2, {0x81, 0xe5, 0x8a, 0xad, 0xf1, 0x80, 0xf5, 0x7b}};

// The layout the kernel reads: a size word, then that many seed bytes.
struct random_seed_table {
    uint32_t size;
    uint8_t seed[];
};
static_assert(offsetof(random_seed_table, seed) == 4);

constexpr uint32_t RANDOM_SEED_RNG_BYTES = 32;
// An earlier table with more seed bytes than this is not carried over.
constexpr uint32_t RANDOM_SEED_MAX_CARRY = 512;

// EFI_SUCCESS when a new table stands under RANDOM_SEED_TABLE_GUID; else the
// status of the step that failed, with an earlier table left as it was.
// Every seed byte of a buffer that is freed is zeroed first.
EFI_STATUS install_random_seed_table();

// Bytes of the firmware's RNG by its default algorithm; the firmware's
// status as it is. Quiet.
EFI_STATUS rng_get_bytes(uint32_t size, uint8_t *out);

#endif
