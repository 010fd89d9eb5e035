// Measurement of loader inputs into the TPM as tagged events.
#ifndef VORNA_UEFI_TAGGED_EVENT_H
#define VORNA_UEFI_TAGGED_EVENT_H

#include <stdint.h>

#include "efi_api.h"

// Kinds of measured input: row indices of the tagged-event table.
constexpr uint32_t TAGGED_EVENT_INITRD = 0;
constexpr uint32_t TAGGED_EVENT_LOAD_OPTIONS = 1;

// Measures size bytes at the physical address data into the event's PCR.
// EFI_SUCCESS when measured and logged; EFI_UNSUPPORTED, silently, when the
// firmware offers no TPM protocol; otherwise the failure, after a warning.
EFI_STATUS measure_tagged_event(uint32_t data, uint32_t size, uint32_t event);

#endif
