// "pagetable": mmu_build_section_table run from a copy at CODE (it is
// position independent) with r4 = DEST and r6 = FLAGS, on a machine whose
// RAM spans the whole address space, so that the table and the code can
// lie anywhere. Reports the table's address, the check of all 4096 entries
// and the guard words, and a sample of entries by index.
#include "harness.h"
#include "report.h"

int run_page_table(uint32_t kernel_destination, uint32_t flags, uint32_t code)
{
    uint32_t length = address_of(mmu_turn_on) - address_of(mmu_build_section_table);
    memcpy(reinterpret_cast<void *>(code), mmu_build_section_table, length);
    fill_page_directory_area(kernel_destination);

    harness_registers in{};
    in.r[4] = kernel_destination;
    in.r[6] = flags;
    harness_registers out{};
    harness_call(code, &in, &out);

    uint32_t index;
    const char *result = classify_page_directory(kernel_destination, code, &index);
    report_begin("pagetable");
    report_hex("table", out.r[3]);
    report_text("result", result);
    report_hex("index", index);
    report_end();

    static const uint32_t samples[] = {0x000, 0x200, 0x201, 0x600, 0x6ff, 0x700, 0x801, 0x802, 0xf00, 0xfff};
    uint32_t table = page_directory_address(kernel_destination);
    report_begin("entries");
    for (uint32_t i : samples) {
        char key[5] = {'e', "0123456789abcdef"[i >> 8], "0123456789abcdef"[(i >> 4) & 15], "0123456789abcdef"[i & 15],
                       '\0'};
        report_hex(key, *reinterpret_cast<volatile uint32_t *>(table + 4 * i));
    }
    report_end();
    report_registers("pagetable", ".out", out);
    return 0;
}
