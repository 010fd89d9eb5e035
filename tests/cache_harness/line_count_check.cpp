// "lines": the ARMv7 per-line clean over ranges whose line count is known,
// each call measured in instructions (the cycle counter under QEMU's
// -icount shift=0). QEMU has no cache, so the count is what shows how many
// lines a range covered: the driver checks that the counts grow by the
// same amount per line. A walk that wrapped around the address space would
// not end.
#include "harness.h"
#include "report.h"

namespace {

struct range {
    uint32_t start, end;
};

const range ranges[] = {
    {0x00001000, 0x00001001},  // one line
    {0x80001004, 0x80001044},  // both ends inside lines
    {0x7ffff000, 0x80001000},  // across 0x80000000
    {0x7fffff80, 0x80000000},  // ends at 0x80000000
    {0xffffffc1, 0xffffffff},  // the last line of the address space
    {0x00001000, 0x00001000},  // empty
    {0x00001040, 0x00001000},  // end below start
    {0xffffffc0, 0x00000000},  // end 0 is not above the start
};

}  // namespace

int run_lines()
{
    for (const range &r : ranges) {
        harness_registers in{};
        in.r[0] = r.start;
        in.r[1] = r.end;
        in.r[4] = 0x01008000;
        in.sp = 0x0badf000;
        harness_registers out{};
        harness_start_cycle_counter();
        uint32_t before = harness_read_cycle_counter();
        harness_call(address_of(cpu_cache_clean_flush), &in, &out);
        uint32_t after = harness_read_cycle_counter();
        report_begin("range");
        report_hex("start", r.start);
        report_hex("end", r.end);
        report_hex("count", after - before);
        report_end();
    }
    return 0;
}
