// The section table that the start-up code's cache enable leaves in the
// 16 KiB below the kernel: each of the 4096 entries maps its megabyte flat,
// cacheable with the plan's flags inside the 256 MiB window and in the two
// sections of the code that built the table, uncached and execute-never
// everywhere else. Every entry is compared; the first wrong one is shown.
#include "entry_checks.h"

namespace {

constexpr uint32_t TABLE_SIZE = 0x4000;
constexpr uint32_t ENTRIES = 4096;
constexpr uint32_t WINDOW_SIZE = 0x10000000;
constexpr uint32_t AP_READ_WRITE = 0xc00;
constexpr uint32_t SECTION = 0x02;
constexpr uint32_t UNCACHED = 0x12;  // section, XN; C and B clear

uint32_t expected_entry(uint32_t i, const kernel_plan &plan)
{
    uint32_t base = i << 20;
    uint32_t window_top = plan.table_window + WINDOW_SIZE;  // wraps from 0xf0000000 on
    uint32_t code_section = plan.table_code >> 20;
    bool cacheable = (base >= plan.table_window && base < window_top) || i == code_section || i == code_section + 1;
    return base | AP_READ_WRITE | (cacheable ? plan.table_flags | SECTION : UNCACHED);
}

}  // namespace

void check_page_directory(check_report &report, const entry_state &state, const kernel_plan &plan)
{
    if (plan.table_flags == 0)
        return;
    uint32_t table = (state.entry_address - TABLE_SIZE) & ~(TABLE_SIZE - 1);
    auto *entry = reinterpret_cast<const volatile uint32_t *>(table);
    uint32_t wrong = 0, first = 0;
    for (uint32_t i = 0; i < ENTRIES; ++i) {
        if (entry[i] != expected_entry(i, plan) && wrong++ == 0)
            first = i;
    }
    text_line line;
    line.add("at ").add_hex(table).add(", ").add_decimal(wrong).add(" of 4096 entries wrong");
    if (wrong) {
        line.add(", first ").add_hex(first).add(": ").add_hex(entry[first]);
        line.add(" (expected ").add_hex(expected_entry(first, plan)).add(")");
    }
    report.result("page directory", wrong == 0, line);
}
