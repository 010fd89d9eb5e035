/*
 * The file plan: what a scenario that hands the kernel an initial RAM disk
 * or a device tree file expects of them. A block of its own in read-only
 * data (file_plan_block.S), found by its magic and size and filled in by
 * tools/make-uefi-test-kernel (--initrd, --no-initrd, --tree-marker), which
 * must agree with these offsets. Left as built (active 0), nothing is
 * checked.
 *
 *   0x00 magic           FILE_PLAN_MAGIC
 *   0x04 plan_size       FILE_PLAN_SIZE
 *   0x08 active          1: check what the plan says
 *   0x0c initrd_present  1: an initial RAM disk table of initrd_size bytes
 *                        with CRC32 initrd_crc32; 0: no such table
 *   0x10 initrd_size
 *   0x14 initrd_crc32
 *   0x18 tree_marker_present  1: the tree's root carries the property
 *                        "vorna,test-tree-file" = <tree_marker> (a tree
 *                        loaded from a file); 0: no such property
 *   0x1c tree_marker
 */
#ifndef TEST_KERNEL_FILE_PLAN_H
#define TEST_KERNEL_FILE_PLAN_H

#define FILE_PLAN_MAGIC 0x504c4946 /* "FILP" in file order */
#define FILE_PLAN_SIZE 0x20

#ifndef __ASSEMBLER__
#include <stddef.h>
#include <stdint.h>

struct file_plan {
    uint32_t magic;
    uint32_t plan_size;
    uint32_t active;
    uint32_t initrd_present;
    uint32_t initrd_size;
    uint32_t initrd_crc32;
    uint32_t tree_marker_present;
    uint32_t tree_marker;
};

static_assert(sizeof(file_plan) == FILE_PLAN_SIZE);
static_assert(offsetof(file_plan, initrd_crc32) == 0x14);
static_assert(offsetof(file_plan, tree_marker) == 0x1c);

// Defined outside C++, so the compiler cannot fold what the tool patches in.
extern "C" __attribute__((visibility("hidden"))) const file_plan file_plan_block;
#endif

#endif
