// "reads": where the clean by displacement reads. The dispatch block is
// position independent, so a copy of it is placed for the routine to start
// its reads at RAM_END - SIZE + 64: when it reads SIZE bytes, the reads of
// its last 64 bytes run past the end of RAM and abort; the harness counts
// them and resumes. The driver expects 64 / step of them.
#include "harness.h"
#include "report.h"

int run_reads(uint32_t ram_end, uint32_t size)
{
    uint32_t block = address_of(cpu_cache_dispatch);
    uint32_t length = address_of(cache_dispatch_block_end) - block;
    uint32_t routine_offset = address_of(armv4_cache_flush_by_reads) - block;
    uint32_t start = ram_end - size + 64;  // the routine's address, 64-aligned
    uint32_t copy = start - routine_offset;
    report_begin("reads");
    report_hex("ctr", harness_read_ctr());
    report_hex("start", start);
    report_hex("copy", copy);
    report_hex("copy_end", copy + length);
    if (copy + length > ram_end || (start & 63) != 0) {
        report_text("placement", "impossible");
        report_end();
        return 3;
    }
    memcpy(reinterpret_cast<void *>(copy), reinterpret_cast<void *>(block), length);

    harness_registers in{};
    in.r[0] = 0x01008000;
    in.r[1] = 0x01018000;
    in.r[4] = 0x01008000;
    in.sp = 0x0badf000;
    harness_registers out{};
    data_abort_counter.count = 0;
    data_abort_counter.enabled = 1;
    harness_call(copy + (address_of(cpu_cache_clean_flush) - block), &in, &out);
    data_abort_counter.enabled = 0;
    report_hex("faults", data_abort_counter.count);
    report_end();
    return 0;
}
