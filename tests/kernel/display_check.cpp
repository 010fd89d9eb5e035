// The display information table against the display plan, then a pattern
// drawn through what the table says, for the scenario's screen dump.
#include "display_plan.h"
#include "uefi_check_parts.h"
#include "uefi_firmware_layout.h"

namespace {

constexpr table_guid DISPLAY_INFO_TABLE = {
    {0x0a, 0xc2, 0x3f, 0xe0, 0xdc, 0x85, 0x6e, 0x40, 0xb9, 0x0e, 0x4a, 0xb5, 0x02, 0x37, 0x1d, 0x95}};
constexpr uint32_t TABLE_SIZE = 64;
constexpr uint32_t FRAMEBUFFER_BASE_LOW = 0x18;

// PL011: receive FIFO empty.
constexpr uint32_t UART_FLAGS = 0x18;
// Set while there is nothing to read, so the wait loop runs for as long as this bit is 1.
constexpr uint32_t UART_FLAG_RXFE = 1u << 4;

// Stores the value least significant byte first, at any alignment. A width of 800 (0x320) put at
// 0x12 gives 0x20 there and 0x03 at 0x13.
void put(uint8_t *bytes, uint32_t offset, uint32_t value, uint32_t size)
{
    for (uint32_t i = 0; i < size; ++i)
        bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// The 64 bytes the plan's mode gives, with the framebuffer where the table
// says it is.
void expected_table(const display_plan &plan, uint32_t base, uint8_t *bytes)
{
    // Zeroing first makes the comparison strict: a byte that no put below covers must be zero in
    // the firmware's table as well.
    for (uint32_t i = 0; i < TABLE_SIZE; ++i)
        bytes[i] = 0;
    put(bytes, 0x0f, 0x70, 1);
    put(bytes, 0x12, plan.width, 2);
    put(bytes, 0x14, plan.height, 2);
    put(bytes, 0x16, plan.depth, 2);
    // Copied from the table under test, so this field always matches; the caller has to reject a
    // base of 0 separately.
    put(bytes, FRAMEBUFFER_BASE_LOW, base, 4);
    put(bytes, 0x1c, plan.line_length * plan.height, 4);
    put(bytes, 0x24, plan.line_length, 2);
    for (uint32_t i = 0; i < 8; ++i)
        bytes[0x26 + i] = plan.colours[i];
    put(bytes, 0x32, 1, 1);
    put(bytes, 0x36, 1, 4);  // capabilities: a framebuffer below 4 GiB
}

// The colour of (x, y), the scenario driver's pattern: every bit of x and y
// shows somewhere.
void pattern(uint32_t x, uint32_t y, uint32_t *r, uint32_t *g, uint32_t *b)
{
    *r = x & 0xff;
    *g = y & 0xff;
    *b = (((x >> 8) << 4) | (y >> 8)) ^ 0xa5;
}

// Keeps the top size bits of an 8-bit value and moves them to their place: 0xff with size 5 and
// position 11 gives 0xf800. The size must not exceed 8, and a size of 0 means the channel is
// absent.
uint32_t channel(uint32_t value, uint32_t size, uint32_t position)
{
    return size == 0 ? 0 : (value >> (8 - size)) << position;
}

// Through the table's own fields: base, line length, colour positions.
void draw_pattern(uint32_t table)
{
    uint32_t base = load_le32(table + FRAMEBUFFER_BASE_LOW);
    uint32_t width = load_le16(table + 0x12), height = load_le16(table + 0x14);
    uint32_t line_length = load_le16(table + 0x24);
    uint32_t sizes[4], positions[4];
    // Size and position alternate from 0x26 on. The fourth pair, the reserved field, is read but
    // takes no part in the pixel.
    for (uint32_t i = 0; i < 4; ++i) {
        sizes[i] = load8(table + 0x26 + 2 * i);
        positions[i] = load8(table + 0x27 + 2 * i);
    }
    for (uint32_t y = 0; y < height; ++y) {
        // Rows are line_length bytes apart, which may be more than the visible width, while each
        // pixel is written as one 32-bit word.
        auto *row = reinterpret_cast<volatile uint32_t *>(base + y * line_length);
        for (uint32_t x = 0; x < width; ++x) {
            uint32_t r, g, b;
            pattern(x, y, &r, &g, &b);
            row[x] = channel(r, sizes[0], positions[0]) | channel(g, sizes[1], positions[1]) |
                     channel(b, sizes[2], positions[2]);
        }
    }
}

// Waits without a time limit, then reads the data register at offset 0 to take the byte out of the
// FIFO. The volatile pointer makes each turn of the loop read the flags again.
void wait_for_uart_byte(uint32_t uart)
{
    auto *registers = reinterpret_cast<volatile uint32_t *>(uart);
    while (registers[UART_FLAGS / 4] & UART_FLAG_RXFE) {
    }
    (void)registers[0];
}

}  // namespace

void check_display_info(check_report &report, const uefi_plan &uefi, const uefi_handover &handover)
{
    const display_plan &plan = display_plan_block;
    if (!plan.active)
        return;
    constexpr const char *name = "display information table";
    text_line line;
    // Fails instead of skipping: an active plan that cannot be checked must not count as a pass.
    if (!uefi.novamap || handover.system_table == 0) {
        // With a virtual map the firmware's table addresses are no longer physical.
        report.result(name, false, line.add(uefi.novamap ? "unknown: no system table" : "unknown: virtual map set"));
        return;
    }
    uint32_t table = find_table(handover.system_table, DISPLAY_INFO_TABLE);
    // When no table is expected, finding one is the failure, and there is nothing further to
    // compare or draw.
    if (!plan.table_present) {
        line.add(table ? "installed" : "none").add(" (expected none)");
        report.result(name, table == 0, line);
        return;
    }
    if (table == 0) {
        report.result(name, false, line.add("missing"));
        return;
    }

    uint8_t expected[TABLE_SIZE];
    uint32_t base = load_le32(table + FRAMEBUFFER_BASE_LOW);
    expected_table(plan, base, expected);
    // Starting at TABLE_SIZE, one past the last offset, lets the first difference found always
    // become the minimum.
    uint32_t differing = 0, first = TABLE_SIZE;
    for (uint32_t i = 0; i < TABLE_SIZE; ++i) {
        if (load8(table + i) != expected[i]) {
            differing++;
            first = first < i ? first : i;
        }
    }
    bool reclaimable = memory_type_at(handover, table) == static_cast<int>(EFI_ACPI_RECLAIM_MEMORY);
    line.add_decimal(load_le16(table + 0x12)).add("x").add_decimal(load_le16(table + 0x14));
    line.add(" depth ").add_decimal(load_le16(table + 0x16)).add(", line ").add_decimal(load_le16(table + 0x24));
    line.add(", framebuffer ").add_hex(base);
    if (differing != 0)
        line.add(", ").add_decimal(differing).add(" bytes differ from offset ").add_hex(first);
    if (!reclaimable)
        line.add(" (not in EfiACPIReclaimMemory)");
    // The base is tested here because the byte comparison cannot catch a wrong one.
    bool ok = differing == 0 && reclaimable && base != 0;
    report.result(name, ok, line);
    // Drawing writes to the address and with the sizes the table gives, so it must not happen with
    // a table that failed.
    if (!ok)
        return;

    draw_pattern(table);
    text_line drawn;
    // Printed before the wait, so the line is out while the picture is still on the screen and the
    // kernel has not yet ended.
    drawn.add("display pattern: drawn\n").write();
    if (plan.wait_uart != 0)
        wait_for_uart_byte(plan.wait_uart);
}
