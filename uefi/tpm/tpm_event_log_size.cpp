#include "tpm/tpm_event_log_size.h"

#include <string.h>

#include "firmware/efi_tcg2.h"
#include "tpm/tpm_event_log_table.h"

namespace {

// Out of line: every copy is four byte loads and their shifts.
__attribute__((noinline)) uint32_t read_u32(uint64_t address)
{
    uint32_t value;
    memcpy(&value, reinterpret_cast<const void *>(static_cast<uintptr_t>(address)), sizeof(value));
    return value;
}

uint16_t read_u16(uint64_t address)
{
    uint16_t value;
    memcpy(&value, reinterpret_cast<const void *>(static_cast<uintptr_t>(address)), sizeof(value));
    return value;
}

const uint8_t *bytes_at(uint64_t address)
{
    return reinterpret_cast<const uint8_t *>(static_cast<uintptr_t>(address));
}

// The digest size of the first row for the algorithm; none: -1.
int32_t digest_size(const spec_id_header &header, uint16_t algorithm)
{
    for (uint32_t j = 0; j < header.algorithms; j++) {
        uint64_t row = uint64_t{header.digest_sizes} + uint64_t{j} * SPEC_ID_DIGEST_SIZE_ROW;
        if (read_u16(row) == algorithm)
            return read_u16(row + 2);
    }
    return -1;
}

}  // namespace

spec_id_header read_spec_id_header(uint32_t header, uint64_t end)
{
    const spec_id_header none = {0, 0};
    if (end < header || end - header < SPEC_ID_DIGEST_SIZES)
        return none;
    const uint8_t *digest = bytes_at(uint64_t{header} + TCG_PCR_EVENT_DIGEST);
    for (uint32_t i = 0; i < TCG_PCR_EVENT_DIGEST_SIZE; i++) {
        if (digest[i] != 0)
            return none;
    }
    if (read_u32(header + uint64_t{TCG_PCR_EVENT_PCR_INDEX}) != 0 ||
        read_u32(header + uint64_t{TCG_PCR_EVENT_EVENT_TYPE}) != EV_NO_ACTION ||
        memcmp(bytes_at(uint64_t{header} + SPEC_ID_SIGNATURE), SPEC_ID_EVENT03_SIGNATURE, SPEC_ID_SIGNATURE_SIZE) != 0)
        return none;
    uint32_t algorithms = read_u32(uint64_t{header} + SPEC_ID_NUMBER_OF_ALGORITHMS);
    if (algorithms == 0)
        return none;
    // The table is part of the header's event, and that event of the log.
    uint64_t event_end = uint64_t{header} + TCG_PCR_EVENT_EVENT + read_u32(uint64_t{header} + TCG_PCR_EVENT_EVENT_SIZE);
    uint64_t table_end = uint64_t{header} + SPEC_ID_DIGEST_SIZES + uint64_t{algorithms} * SPEC_ID_DIGEST_SIZE_ROW;
    if (table_end > event_end || event_end > end)
        return none;
    return {header + SPEC_ID_DIGEST_SIZES, algorithms};
}

uint64_t tcg_pcr_event2_size(uint64_t entry, uint64_t end, const spec_id_header &header)
{
    if (header.algorithms == 0)
        return 0;
    uint64_t p = entry + TCG_PCR_EVENT2_DIGESTS;
    if (p > end)
        return ENTRY_OUTSIDE;
    if (read_u32(entry + TCG_PCR_EVENT2_DIGEST_COUNT) != header.algorithms)
        return 0;
    for (uint32_t i = 0; i < header.algorithms; i++) {
        if (p + 2 > end)
            return ENTRY_OUTSIDE;
        int32_t size = digest_size(header, read_u16(p));
        if (size < 0)
            return 0;
        p += 2 + static_cast<uint32_t>(size);
    }
    if (p + 4 > end)
        return ENTRY_OUTSIDE;
    uint32_t event_size = read_u32(p);
    uint64_t entry_end = p + 4 + event_size;
    if (entry_end > end)
        return ENTRY_OUTSIDE;
    if (read_u32(entry + TCG_PCR_EVENT_EVENT_TYPE) == 0 && event_size == 0)
        return 0;
    return entry_end - entry;
}

bool tpm_log_copy_size(uint32_t version, uint32_t location, uint32_t last, uint64_t end, uint32_t *size)
{
    if (last < location)
        return false;
    spec_id_header header = {0, 0};
    if (version == 2)
        header = read_spec_id_header(location, end);
    uint64_t last_size;
    if (version == 1 || (last == location && header.algorithms != 0)) {
        // A TCG_PCR_EVENT: the SHA-1 entries of format 1, and the header
        // entry of a crypto-agile log, when it is a valid one.
        if (uint64_t{last} + TCG_PCR_EVENT_EVENT > end)
            return false;
        last_size = uint64_t{TCG_PCR_EVENT_EVENT} + read_u32(uint64_t{last} + TCG_PCR_EVENT_EVENT_SIZE);
        if (last + last_size > end)
            return false;
    } else {
        // Without a valid header no entry can be sized: 0.
        last_size = tcg_pcr_event2_size(last, end, header);
        if (last_size == ENTRY_OUTSIDE)
            return false;
    }
    // An entry that cannot be sized is left out, but what is copied lies
    // inside the log all the same.
    uint64_t total = uint64_t{last - location} + last_size;
    if (uint64_t{location} + total > end || total + TPM_EVENT_LOG_TABLE_OVERHEAD > 0xFFFFFFFFu)
        return false;
    *size = static_cast<uint32_t>(total);
    return true;
}

uint32_t final_events_walk(uint64_t entries, uint64_t end, int32_t count, const spec_id_header &header)
{
    uint64_t offset = 0;
    for (int32_t i = 0; i < count; i++) {
        uint64_t size = tcg_pcr_event2_size(entries + offset, end, header);
        if (size == 0 || size == ENTRY_OUTSIDE)
            break;
        offset += size;
    }
    return static_cast<uint32_t>(offset);
}
