// Edits of flattened trees that host tests use to make damaged ones from
// dtc's output: a gap in front of a block (the same tree with its blocks off
// their alignment).
#ifndef VORNA_TESTS_TREE_EDITS_H
#define VORNA_TESTS_TREE_EDITS_H

#include <cstdint>
#include <vector>

enum class tree_block { reservations, structure };

inline uint32_t tree_be32(const std::vector<uint8_t> &tree, uint32_t at)
{
    return uint32_t{tree[at]} << 24 | uint32_t{tree[at + 1]} << 16 | uint32_t{tree[at + 2]} << 8 | tree[at + 3];
}

inline void tree_set_be32(std::vector<uint8_t> &tree, uint32_t at, uint32_t value)
{
    for (int i = 0; i < 4; i++)
        tree[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

// gap zero bytes inserted where the block starts; the header's offsets of
// that block and of every block behind it, and its totalsize, moved along.
inline std::vector<uint8_t> tree_with_gap_before(std::vector<uint8_t> tree, tree_block block, uint32_t gap)
{
    constexpr uint32_t TOTALSIZE = 4, OFF_STRUCT = 8, OFF_STRINGS = 12, OFF_RESERVATIONS = 16;
    uint32_t at = tree_be32(tree, block == tree_block::reservations ? OFF_RESERVATIONS : OFF_STRUCT);
    tree.insert(tree.begin() + at, gap, 0);
    for (uint32_t field : {OFF_STRUCT, OFF_STRINGS, OFF_RESERVATIONS})
        if (tree_be32(tree, field) >= at)
            tree_set_be32(tree, field, tree_be32(tree, field) + gap);
    tree_set_be32(tree, TOTALSIZE, tree_be32(tree, TOTALSIZE) + gap);
    return tree;
}

#endif
