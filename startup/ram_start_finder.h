/*
 * Where RAM starts, from the boot loader's device tree. Called once by the
 * start-up path, before the global offset table is fixed up and before the
 * zero-initialised data is cleared, with r0 = the guess and r1 = the boot
 * loader's r2 (AAPCS).
 */
#ifndef VORNA_RAM_START_FINDER_H
#define VORNA_RAM_START_FINDER_H

#include <stdint.h>

/* The RAM start to place the kernel at: the lowest start of usable memory
 * the tree describes, rounded up to 2 MiB, or the fallback when the tree
 * gives no answer (no tree, not a tree, unsupported cell counts, no memory)
 * or when the fallback lies inside described memory. */
extern "C" uint32_t find_usable_ram_start(uint32_t fallback, const void *tree);

/* The root node's cell count property `name`; 1 when the root node or the
 * property is missing or the property holds less than one cell. */
uint32_t dt_root_cell_count(const void *tree, const char *name);

/* A number of `count` big-endian cells: two cells (most significant first)
 * for a count of 2 or more, else one. */
uint64_t dt_read_cells(const uint32_t *cells, uint32_t count);

#endif
