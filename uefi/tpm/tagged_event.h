// Measurement of loader inputs into the TPM as tagged events.
#ifndef VORNA_UEFI_TAGGED_EVENT_H
#define VORNA_UEFI_TAGGED_EVENT_H

#include <stddef.h>
#include <stdint.h>

#include "firmware/efi_api.h"

// Kinds of measured input: row indices of the tagged-event table.
constexpr uint32_t TAGGED_EVENT_INITRD = 0;
constexpr uint32_t TAGGED_EVENT_LOAD_OPTIONS = 1;
constexpr uint32_t TAGGED_EVENT_COUNT = 2;

constexpr uint32_t TAGGED_EVENT_DATA_CAPACITY = 52;

// One kind of input: where it goes and how its event describes it.
struct tagged_event_row {
    uint32_t pcr_index;
    uint32_t tagged_event_id;
    uint32_t tagged_event_data_size;  // bytes of the text that go into the event, NUL included
    char tagged_event_data[TAGGED_EVENT_DATA_CAPACITY];
};
static_assert(sizeof(tagged_event_row) == 64);
static_assert(offsetof(tagged_event_row, tagged_event_data) == 12);

#pragma GCC visibility push(hidden)
extern const tagged_event_row tagged_event_table[TAGGED_EVENT_COUNT];
#pragma GCC visibility pop

// Measures size bytes at the physical address data into the event's PCR.
// EFI_SUCCESS when measured and logged; EFI_UNSUPPORTED, silently, when the
// firmware offers no TPM protocol; otherwise the failure, after a warning.
EFI_STATUS measure_tagged_event(uint32_t data, uint32_t size, uint32_t event);

#endif
