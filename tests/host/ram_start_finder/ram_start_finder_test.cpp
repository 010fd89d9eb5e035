// The RAM-start finder on the trees of tests/fixtures and on blocks that are
// no tree, one table row per case.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "libfdt.h"
#include "ram_start_finder.h"
#include "tree_edits.h"

namespace {

enum class source {
    fixture,        // tests/fixtures/<name>.dts, compiled by dtc
    null_pointer,   // r2 = 0
    atag_list,      // what older boot loaders pass instead of a tree
    swapped_magic,  // the magic word in the wrong byte order
    bare_magic,     // the magic word, then zeros: no usable header
    // The fixture with a gap in front of a block, which leaves it where the
    // library's word loads would fault with the MMU off.
    reservations_off_8,
    structure_off_4,
};

struct finder_case {
    const char *name;
    source from;
    const char *fixture;
    // A node whose start tag is overwritten, so that the walk meets a
    // structural error there; nullptr for none.
    const char *corrupt_node;
    uint32_t fallback;
    uint32_t expected;
};

constexpr finder_case cases[] = {
    // No usable tree: the fallback.
    {"no_tree", source::null_pointer, nullptr, nullptr, 0x40000000, 0x40000000},
    {"atag_list", source::atag_list, nullptr, nullptr, 0x08000000, 0x08000000},
    {"magic_in_wrong_byte_order", source::swapped_magic, nullptr, nullptr, 0x08000000, 0x08000000},
    {"magic_without_header", source::bare_magic, nullptr, nullptr, 0x08000000, 0x08000000},
    // memory-default-cells as it stands gives 0x40200000.
    {"reservation_block_not_8_byte_aligned", source::reservations_off_8, "memory-default-cells", nullptr, 0x88000000,
     0x88000000},
    {"structure_block_not_4_byte_aligned", source::structure_off_4, "memory-default-cells", nullptr, 0x88000000,
     0x88000000},

    // Root cell counts.
    {"default_cells_lowest_start_rounded_up", source::fixture, "memory-default-cells", nullptr, 0x88000000, 0x40200000},
    {"short_address_cells_count_as_one", source::fixture, "cells-short", nullptr, 0x08000000, 0x40000000},
    {"three_address_cells", source::fixture, "cells-unsupported-address", nullptr, 0x08000000, 0x08000000},
    {"zero_size_cells", source::fixture, "cells-unsupported-size", nullptr, 0x08000000, 0x08000000},
    {"size_cells_two_4gib_holds_fallback", source::fixture, "memory-cells-1-2", nullptr, 0xf0000000, 0xf0000000},
    {"size_cells_two_empty_entry_skipped", source::fixture, "memory-cells-1-2", nullptr, 0x08000000, 0x80000000},
    {"two_cells_4gib_holds_fallback", source::fixture, "memory-cells-2-2", nullptr, 0xf0000000, 0xf0000000},
    {"two_cells_memory_above_4gib_ignored", source::fixture, "memory-cells-2-2", nullptr, 0x08000000, 0x80000000},
    {"all_memory_above_4gib", source::fixture, "memory-above-4g", nullptr, 0x08000000, 0x08000000},

    // Memory nodes without a usable range.
    {"fallback_inside_memory_stands_unrounded", source::fixture, "memory-default-cells", nullptr, 0x60080000,
     0x60080000},
    {"usable_memory_replaces_reg", source::fixture, "memory-default-cells", nullptr, 0x44000000, 0x44000000},
    {"too_short_usable_memory_still_hides_reg", source::fixture, "memory-default-cells", nullptr, 0x31000000,
     0x40200000},
    {"unterminated_device_type_is_no_memory_type", source::fixture, "memory-unterminated-type", nullptr, 0x08000000,
     0x08000000},
    {"structural_error_keeps_earlier_candidates", source::fixture, "memory-default-cells", "/soc", 0x88000000,
     0x44000000},
    {"lowest_start_0", source::fixture, "memory-at-zero", nullptr, 0x10000000, 0x00000000},
    {"start_above_last_2mib_boundary", source::fixture, "memory-at-top", nullptr, 0x08000000, 0x08000000},

    // The usable range in /chosen.
    {"range_start_inside_memory_wins_over_fallback", source::fixture, "usable-range", nullptr, 0x40000000, 0x48200000},
    {"range_end_above_4gib", source::fixture, "usable-range-2-2", nullptr, 0x08000000, 0xc0000000},
    {"no_memory_inside_range", source::fixture, "usable-range-outside", nullptr, 0x08000000, 0x08000000},
    {"empty_range", source::fixture, "usable-range-empty", nullptr, 0x08000000, 0x08000000},
    {"range_above_4gib", source::fixture, "usable-range-high", nullptr, 0x08000000, 0x08000000},

    // The trees of the boot scenarios under QEMU, with their guesses.
    {"boot_memory_offset", source::fixture, "boot-memory-offset", nullptr, 0x40000000, 0x40200000},
    {"boot_usable_range", source::fixture, "boot-usable-range", nullptr, 0x40000000, 0x50000000},
    {"boot_two_memory_nodes", source::fixture, "boot-two-memory-nodes", nullptr, 0x58000000, 0x44000000},
};

void PrintTo(const finder_case &c, std::ostream *os)
{
    *os << c.name;
}

// 8-byte aligned, as the library wants a tree.
using block = std::vector<uint64_t>;

block load_fixture(const std::string &name)
{
    std::string path = std::string(FIXTURE_BLOB_DIR) + "/" + name + ".dtb";
    std::ifstream file(path, std::ios::binary);
    EXPECT_TRUE(file.good()) << "cannot read " << path;
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    block tree((bytes.size() + 7) / 8);
    memcpy(tree.data(), bytes.data(), bytes.size());
    return tree;
}

block words_block(std::initializer_list<uint32_t> words)
{
    block b((words.size() + 1) / 2 + 8);
    memcpy(b.data(), std::data(words), words.size() * sizeof(uint32_t));
    return b;
}

void corrupt_node_tag(block &tree, const char *path)
{
    int offset = fdt_path_offset(tree.data(), path);
    ASSERT_GE(offset, 0) << path;
    auto *tag = reinterpret_cast<unsigned char *>(tree.data()) + fdt_off_dt_struct(tree.data()) + offset;
    memset(tag, 0xff, 4);  // no such tag
}

block make_input(const finder_case &c)
{
    switch (c.from) {
    case source::fixture: {
        block tree = load_fixture(c.fixture);
        if (c.corrupt_node)
            corrupt_node_tag(tree, c.corrupt_node);
        return tree;
    }
    case source::reservations_off_8:
    case source::structure_off_4: {
        block tree = load_fixture(c.fixture);
        const auto *bytes = reinterpret_cast<const uint8_t *>(tree.data());
        std::vector<uint8_t> edited = tree_with_gap_before(
            {bytes, bytes + fdt_totalsize(tree.data())},
            c.from == source::reservations_off_8 ? tree_block::reservations : tree_block::structure,
            c.from == source::reservations_off_8 ? 4 : 2);
        block shifted((edited.size() + 7) / 8);
        memcpy(shifted.data(), edited.data(), edited.size());
        return shifted;
    }
    case source::atag_list:
        // ATAG_CORE without data, ATAG_MEM of 256 MiB at 0, ATAG_NONE.
        return words_block({2, 0x54410001, 4, 0x54410002, 0x10000000, 0x00000000, 0, 0});
    case source::swapped_magic:
        return words_block({0xd00dfeed});  // stored little-endian
    case source::bare_magic:
        return words_block({__builtin_bswap32(0xd00dfeed)});
    case source::null_pointer:
        break;
    }
    return {};
}

class RamStartFinder : public testing::TestWithParam<finder_case> {};

TEST_P(RamStartFinder, ReturnsExpectedStart)
{
    const finder_case &c = GetParam();
    block input = make_input(c);
    const void *tree = c.from == source::null_pointer ? nullptr : input.data();
    EXPECT_EQ(find_usable_ram_start(c.fallback, tree), c.expected)
        << std::hex << "fallback 0x" << c.fallback << ", expected 0x" << c.expected;
}

INSTANTIATE_TEST_SUITE_P(Trees, RamStartFinder, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<finder_case> &info) { return std::string(info.param.name); });

}  // namespace
