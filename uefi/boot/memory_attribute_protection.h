// Permissions of a region of loaded image memory through the firmware's
// memory-attribute protocol: the leading code part read-only and executable,
// the rest non-executable. A building block; the boot path does not call it.
#ifndef VORNA_UEFI_MEMORY_ATTRIBUTE_PROTECTION_H
#define VORNA_UEFI_MEMORY_ATTRIBUTE_PROTECTION_H

#include <stdint.h>

#include "firmware/efi_api.h"

// The code part is [base, base + code_size), the data part the rest of
// [base, base + size); code_size must not exceed size. Without the protocol
// nothing changes; a failing step is reported and ends the work, nothing is
// undone.
void protect_image_memory(uint32_t base, uint32_t size, uint32_t code_size);

#endif
