/*
 * Where the devicetree format puts a flattened tree's blocks: the
 * memory-reservation block on an 8-byte boundary, the structure block on a
 * 4-byte one. The device tree library reads reservation entries, tags and
 * property headers with plain word loads; with the MMU off (and under
 * firmware that checks alignment) an unaligned one faults, so a tree is
 * looked at only when both blocks are where the format says.
 */
#ifndef VORNA_FDT_BLOCK_ALIGNMENT_H
#define VORNA_FDT_BLOCK_ALIGNMENT_H

#include "libfdt.h"

/* Reads the two header words byte by byte; the caller knows the header is
 * readable (its magic has been seen). */
static inline bool fdt_blocks_aligned(const void *tree)
{
    return (fdt_off_mem_rsvmap(tree) & 7) == 0 && (fdt_off_dt_struct(tree) & 3) == 0;
}

#endif
