// Fuzz target of the TPM event log sizing: an arbitrary crypto-agile or
// 1.2-format log and final-events table, each in a buffer of its own at an
// odd address, sized as the loader sizes them but bounded by the buffers'
// ends. AddressSanitizer catches a read outside them, the alignment
// sanitizer a word read through a misaligned pointer; the results must lie
// inside the buffers, and a crypto-agile log without a valid header is
// copied no further than its last entry's start.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tpm/tpm_event_log_size.h"

namespace {

uint32_t take32(const uint8_t *&data, size_t &size)
{
    uint32_t value = 0;
    size_t n = size < 4 ? size : 4;
    std::memcpy(&value, data, n);
    data += n;
    size -= n;
    return value;
}

uint32_t address(const uint8_t *p)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}

}  // namespace

// Input: version bit, last-entry offset, final-events count, the split
// between the two buffers, then the bytes of the log and of the table's
// entries.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    uint32_t flags = take32(data, size);
    uint32_t last_offset = take32(data, size);
    int32_t count = static_cast<int32_t>(take32(data, size));
    uint32_t split = take32(data, size);
    size_t log_size = size == 0 ? 0 : split % (size + 1);

    // Exactly sized heap blocks, the data one byte in: reads past the end
    // and misaligned word reads both show.
    std::vector<uint8_t> log_block(log_size + 1), final_block(size - log_size + 1);
    std::memcpy(log_block.data() + 1, data, log_size);
    std::memcpy(final_block.data() + 1, data + log_size, size - log_size);
    const uint8_t *log = log_block.data() + 1;
    const uint8_t *entries = final_block.data() + 1;
    uint64_t log_end = uint64_t{address(log)} + log_size;
    uint64_t final_end = uint64_t{address(entries)} + (size - log_size);

    uint32_t version = (flags & 1) ? 2 : 1;
    // Mostly inside the log, sometimes anywhere (before it too).
    uint32_t last = (flags & 2) ? address(log) + last_offset : address(log) + last_offset % (log_size + 1);
    uint32_t copy = 0;
    spec_id_header header = read_spec_id_header(address(log), log_end);
    if (tpm_log_copy_size(version, address(log), last, log_end, &copy)) {
        if (uint64_t{address(log)} + copy > log_end || last < address(log))
            std::abort();
        // Only a valid header sizes crypto-agile entries: without one, no
        // byte from the last entry on is read as the firmware's records.
        if (version == 2 && header.algorithms == 0 && copy != last - address(log))
            std::abort();
    }

    if (header.algorithms != 0 &&
        (header.digest_sizes < address(log) || uint64_t{header.digest_sizes} + 4ull * header.algorithms > log_end))
        std::abort();
    uint32_t final_size = final_events_walk(address(entries), final_end, count, header);
    if (uint64_t{address(entries)} + final_size > final_end)
        std::abort();
    return 0;
}
