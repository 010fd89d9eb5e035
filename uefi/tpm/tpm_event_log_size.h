// Sizes of the firmware's TPM event log records, as the log's copy for the
// kernel counts them. Every read is byte-wise (log entries are not word
// aligned) and stays below an end address: one past the last byte that may
// be read. The loader passes the end of the 32-bit address space; the fuzz
// target the end of its buffer. No size or address sum may wrap.
#ifndef VORNA_UEFI_TPM_EVENT_LOG_SIZE_H
#define VORNA_UEFI_TPM_EVENT_LOG_SIZE_H

#include <stdint.h>

constexpr uint64_t ADDRESS_SPACE_END = 1ull << 32;

// The digest size table of a crypto-agile log's header entry, or none
// (algorithms 0) when that entry is not a "Spec ID Event03" header with at
// least one algorithm and its table inside its own event.
struct spec_id_header {
    uint32_t digest_sizes;  // address of the table's first row
    uint32_t algorithms;
};

spec_id_header read_spec_id_header(uint32_t header, uint64_t end);

// What tcg_pcr_event2_size gives when the entry's walk would reach past end.
constexpr uint64_t ENTRY_OUTSIDE = ~0ull;

// Bytes of the TCG_PCR_EVENT2 at entry; 0 when it cannot be sized (no
// header, another digest count, an algorithm the header lacks, or an entry
// of type 0 with an empty event); ENTRY_OUTSIDE when it would not end by end.
uint64_t tcg_pcr_event2_size(uint64_t entry, uint64_t end, const spec_id_header &header);

// The bytes to copy from location to the end of the entry at last (last
// not 0), for log format version 1 or 2, reading below end. False when the
// log cannot be copied: last before location, the last entry reaching past
// end, or a size that leaves no room for the table's 12 further bytes in 32
// bits. A crypto-agile log whose last entry is its valid header counts that
// entry as the TCG_PCR_EVENT it is; another last entry that cannot be sized
// (a lone first entry that is no valid header among them) is left out.
bool tpm_log_copy_size(uint32_t version, uint32_t location, uint32_t last, uint64_t end, uint32_t *size);

// Bytes of the first entries, at most count, of a final-events table whose
// entries begin at entries and must end by end. An entry that cannot be
// sized, or would reach past end, ends the walk.
uint32_t final_events_walk(uint64_t entries, uint64_t end, int32_t count, const spec_id_header &header);

#endif
