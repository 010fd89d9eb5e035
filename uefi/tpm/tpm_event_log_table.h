// The TPM event log table for the kernel: a copy of the firmware's log of
// the measurements made so far, and how much of the firmware's final-events
// table that copy already covers.
#ifndef VORNA_UEFI_TPM_EVENT_LOG_TABLE_H
#define VORNA_UEFI_TPM_EVENT_LOG_TABLE_H

#include <stddef.h>
#include <stdint.h>

#include "firmware/efi_api.h"

constexpr EFI_GUID TPM_EVENT_LOG_TABLE_GUID = {
    0xb7799cb0, 0xeca2, 0x4943, {0x96, 0x67, 0x1f, 0xae, 0x07, 0xb7, 0x47, 0xfa}};

// The kernel reads this layout; size + 12 bytes, the 3 behind the log zero.
// It lives in pool memory, 8-byte aligned: saying so spares byte-wise
// stores to the words.
struct __attribute__((packed, aligned(4))) tpm_event_log_table {
    uint32_t size;               // bytes of log
    uint32_t final_events_size;  // bytes of final-events entries counted at the copy; 0 for format 1
    uint8_t version;             // 1: TCG 1.2 format, 2: crypto-agile
    uint8_t log[1];
};
static_assert(offsetof(tpm_event_log_table, final_events_size) == 4);
static_assert(offsetof(tpm_event_log_table, version) == 8);
static_assert(offsetof(tpm_event_log_table, log) == 9);

constexpr uint32_t TPM_EVENT_LOG_TABLE_OVERHEAD = 12;

// Copies the log into a table of its own and installs it. Nothing here ends
// the boot: without a TPM protocol or a log nothing happens, and a failure
// leaves no table.
void install_tpm_event_log_table();

#endif
