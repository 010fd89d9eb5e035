// The page directory an MMU family's enable writes, checked entry by entry
// against the flat mapping: cacheable over the 256 MiB window from the
// table's address rounded down to 256 KiB and over the code's section and
// the next, uncached elsewhere; guard words around the table catch stray
// writes.
#include "harness.h"

namespace {

constexpr uint32_t TABLE_SIZE = 0x4000;
constexpr uint32_t ENTRIES = 4096;
constexpr uint32_t GUARD_BYTES = 16;
constexpr uint32_t PATTERN = 0x5ee5ee5e;

volatile uint32_t *word(uint32_t address)
{
    return reinterpret_cast<volatile uint32_t *>(address);
}

uint32_t expected_entry(uint32_t index, uint32_t table, uint32_t flags, uint32_t code)
{
    uint32_t section = index << 20;
    uint32_t window_base = table & ~0x3ffffu;
    uint32_t window_top = window_base + 0x10000000;
    uint32_t code_section = code >> 20;
    if (index == code_section || (code_section < ENTRIES - 1 && index == code_section + 1))
        return section | flags | 0xc04;
    if (section >= window_base && section < window_top)
        return section | 0xc02 | flags;
    return section | 0xc12;
}

bool guards_intact(uint32_t table)
{
    for (uint32_t offset = 0; offset < GUARD_BYTES; offset += 4)
        if (*word(table - GUARD_BYTES + offset) != PATTERN || *word(table + TABLE_SIZE + offset) != PATTERN)
            return false;
    return true;
}

// Index of the first entry that differs from the mapping with `flags`, or
// ENTRIES when all match.
uint32_t first_mismatch(uint32_t table, uint32_t flags, uint32_t code)
{
    for (uint32_t i = 0; i < ENTRIES; ++i)
        if (*word(table + 4 * i) != expected_entry(i, table, flags, code))
            return i;
    return ENTRIES;
}

}  // namespace

uint32_t page_directory_address(uint32_t kernel_destination)
{
    return (kernel_destination - TABLE_SIZE) & ~(TABLE_SIZE - 1);
}

void fill_page_directory_area(uint32_t kernel_destination)
{
    uint32_t table = page_directory_address(kernel_destination);
    for (uint32_t a = table - GUARD_BYTES; a != table + TABLE_SIZE + GUARD_BYTES; a += 4)
        *word(a) = PATTERN;
}

const char *classify_page_directory(uint32_t kernel_destination, uint32_t code, uint32_t *index)
{
    uint32_t table = page_directory_address(kernel_destination);
    *index = 0;
    if (!guards_intact(table))
        return "bad-guard";
    uint32_t written = 0;
    for (uint32_t i = 0; i < ENTRIES; ++i)
        if (*word(table + 4 * i) != PATTERN)
            ++written;
    if (written == 0)
        return "untouched";
    uint32_t mismatch_1e = first_mismatch(table, 0x1e, code);
    if (mismatch_1e == ENTRIES)
        return "flags1e";
    uint32_t mismatch_0e = first_mismatch(table, 0x0e, code);
    if (mismatch_0e == ENTRIES)
        return "flags0e";
    // The flags that matched longer are the ones the routine used.
    *index = mismatch_1e > mismatch_0e ? mismatch_1e : mismatch_0e;
    return "bad";
}
