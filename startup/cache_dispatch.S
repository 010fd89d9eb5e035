/*
 * Cache operations by processor family: the dispatch on the main ID
 * register, the table of families, and the disable and clean operations with
 * their family routines.
 *
 * This block is one contiguous stretch, kept small: the relocation cleans
 * the copy while still running here, and the hand-over entry cleans the
 * whole stretch up to its own end before it changes modes. Every routine
 * uses no stack and no global, touches no memory (apart from the reads of
 * the clean by displacement) and is position independent. Pre-ARMv7
 * processors run it: ARMv4 instructions only, returns by `mov pc, lr`.
 */
	.syntax unified
	.arch armv4
	.arm
#include "asm_macros.h"
#include "cp15.h"
#include "cache_op_table.h"

/*
 * cpu_cache_dispatch: run this processor's routine for one operation.
 * Entered by a plain branch from an operation's entry, so the routine
 * returns straight to the operation's caller.
 * In:  r3 = slot offset within a row; the operation's own registers.
 * Out: r9 = MIDR, r12 = the matching row, r1 = MIDR ^ its value, r2 = its
 *      mask, for the routine (and as left behind by a return slot).
 */
func cpu_cache_dispatch, .text.cache_dispatch_block
	adr	r12, cpu_cache_op_table
	read_midr r9
1:	ldmia	r12, {r1, r2}			@ midr_value, midr_mask
	eor	r1, r1, r9
	tst	r1, r2
	addeq	pc, r12, r3
	add	r12, r12, #CACHE_ROW_SIZE
	b	1b
endfunc cpu_cache_dispatch

.macro cache_slot routine
	.ifc \routine, return
	mov	pc, lr
	.else
	b	\routine
	.endif
.endm

/* One row: a MIDR matches when ((MIDR ^ value) & mask) == 0. */
.macro cache_row value, mask, enable, disable, flush
	.word	\value, \mask
	cache_slot \enable
	cache_slot \disable
	cache_slot \flush
.endm

/* Tried in order, the first match wins; the last row matches everything. */
	.global	cpu_cache_op_table
	.type	cpu_cache_op_table, %object
cpu_cache_op_table:
	/*         MIDR value  MIDR mask   enable                    disable                  flush */
	cache_row 0x41000000, 0xff00f000, return,                   return,                  return				/* ARM, parts 0x000-0x0ff */
	cache_row 0x41007000, 0xfff8fe00, return,                   return,                  return				/* ARM, parts 0x700-0x71f */
	cache_row 0x41807200, 0xffffff00, armv4_mmu_cache_enable,   armv4_mmu_cache_disable, return				/* ARM variant 8, parts 0x72x */
	cache_row 0x41007400, 0xff00ff00, mpu740_cache_enable,      mpu740_cache_disable,    mpu740_cache_flush			/* ARM, parts 0x74x */
	cache_row 0x41009400, 0xff00ff00, mpu940_cache_enable,      mpu940_cache_disable,    mpu940_cache_flush			/* ARM, parts 0x94x */
	cache_row 0x41069260, 0xff0ffff0, armv4_mmu_cache_enable,   armv4_mmu_cache_disable, armv5_cache_flush_test_clean	/* ARM 926, ARMv5TEJ */
	cache_row 0x00007000, 0x0000f000, return,                   return,                  return				/* any, parts 0x700-0x7ff */
	cache_row 0x4401a100, 0xffffffe0, armv4_mmu_cache_enable,   armv4_mmu_cache_disable, armv4_cache_flush_by_reads	/* 0x44, parts 0xa10-0xa11 */
	cache_row 0x6901b110, 0xfffffff0, armv4_mmu_cache_enable,   armv4_mmu_cache_disable, armv4_cache_flush_by_reads	/* 0x69, part 0xb11 */
	cache_row 0x56056900, 0xffffff00, armv4_mmu_cache_enable,   armv4_mmu_cache_disable, armv4_cache_flush_by_reads	/* 0x56 ARMv5TE, parts 0x69x */
	cache_row 0x56158000, 0xfffff000, armv4_mmu_cache_enable,   armv4_mmu_cache_disable, armv5_cache_flush_test_clean	/* 0x56 variant 1 ARMv5TE, parts 0x8xx */
	cache_row 0x56050000, 0xff0f0000, armv4_mmu_cache_enable,   armv4_mmu_cache_disable, armv5_cache_flush_test_clean	/* 0x56 ARMv5TE */
	cache_row 0x66015261, 0xff01fff1, part526_mmu_cache_enable, armv4_mmu_cache_disable, part526_cache_flush		/* 0x66, part 0x526, odd arch, odd rev */
	cache_row 0x00020000, 0x000f0000, armv4_mmu_cache_enable,   armv4_mmu_cache_disable, armv4_cache_flush_by_reads	/* ARMv4T */
	cache_row 0x00050000, 0x000f0000, armv4_mmu_cache_enable,   armv4_mmu_cache_disable, armv4_cache_flush_by_reads	/* ARMv5TE */
	cache_row 0x00060000, 0x000f0000, armv4_mmu_cache_enable,   armv4_mmu_cache_disable, armv5_cache_flush_test_clean	/* ARMv5TEJ */
	cache_row 0x0007b000, 0x000ff000, armv6_mmu_cache_enable,   armv4_mmu_cache_disable, armv6_cache_flush			/* ARMv6, parts 0xbxx */
	cache_row 0x000f0000, 0x000f0000, armv7_mmu_cache_enable,   armv7_mmu_cache_disable, armv7_cache_flush_range		/* CPUID scheme */
	cache_row 0x00000000, 0x00000000, return,                   return,                  return				/* anything else */
	.size	cpu_cache_op_table, . - cpu_cache_op_table

/*
 * cpu_cache_disable: MMU or protection unit and data cache off; the
 * I-cache enable bit keeps its value. Does not clean: callers run
 * cpu_cache_clean_flush first.
 * Clobbers: r0-r3, r9, r12, flags.
 * Keeps:    r4-r8, r10, r11, sp, lr.
 */
func cpu_cache_disable, .text.cache_dispatch_block
	mov	r3, #CACHE_SLOT_DISABLE
	b	cpu_cache_dispatch
endfunc cpu_cache_disable

/* MMU, D-cache and write buffer off; both caches and the TLBs invalidated. */
func armv4_mmu_cache_disable, .text.cache_dispatch_block
	read_sctlr r0
	bic	r0, r0, #(SCTLR_M | SCTLR_C | SCTLR_W)
	write_sctlr r0
	mov	r0, #0
	invalidate_idcache r0
	tlbiall	r0
	mov	pc, lr
endfunc armv4_mmu_cache_disable

/* MMU and D-cache off; TLBs and branch predictors invalidated. */
func armv7_mmu_cache_disable, .text.cache_dispatch_block
	read_sctlr r0
	bic	r0, r0, #(SCTLR_M | SCTLR_C)
	write_sctlr r0
	mov	r0, #0
	tlbiall	r0
	bpiall	r0
	cp15_dsb r0
	cp15_isb r0
	mov	pc, lr
endfunc armv7_mmu_cache_disable

/* Protection unit, D-cache and write buffer off; both caches invalidated. */
func mpu940_cache_disable, .text.cache_dispatch_block
	read_sctlr r0
	bic	r0, r0, #(SCTLR_M | SCTLR_C | SCTLR_W)
	write_sctlr r0
	mov	r0, #0
	drain_write_buffer r0
	invalidate_dcache r0
	iciallu	r0
	mov	pc, lr
endfunc mpu940_cache_disable

/* Protection unit, cache and write buffer off; the cache invalidated. */
func mpu740_cache_disable, .text.cache_dispatch_block
	read_sctlr r0
	bic	r0, r0, #(SCTLR_M | SCTLR_C | SCTLR_W)
	write_sctlr r0
	mov	r0, #0
	invalidate_ucache r0
	mov	pc, lr
endfunc mpu740_cache_disable

/*
 * cpu_cache_clean_flush: write dirty data-cache lines back and invalidate
 * them, then invalidate the I-cache, so that what was written through the
 * cache is in memory and instruction fetches see it. Most families work on
 * the whole cache; ARMv7 without whole-cache operations cleans the lines of
 * [start, end). While r4 bit 0 is set (caches not on yet) a routine does
 * only what it still needs without the caches on.
 * In:       r0 = start, r1 = end (exclusive), r4 bit 0.
 * Clobbers: r0-r3, r9-r12, flags; r1 and r2 are not the range's end after.
 * Keeps:    r4-r8, sp, lr.
 * The routines find the end in r11, since the dispatch uses r1 and r2.
 */
func cpu_cache_clean_flush, .text.cache_dispatch_block
	mov	r11, r1
	mov	r3, #CACHE_SLOT_FLUSH
	b	cpu_cache_dispatch
endfunc cpu_cache_clean_flush

/*
 * armv4_cache_flush_by_reads: clean by displacement, reading one word per
 * line over an area of the cache's size from this routine's address
 * (rounded down to 64) up. A processor without a cache type register reads
 * back MIDR for it: then 64 KiB in 32-byte lines are assumed.
 */
func armv4_cache_flush_by_reads, .text.cache_dispatch_block
	size	.req r2
	step	.req r3
	ctr	.req r10
	tst	r4, #1
	movne	pc, lr
	mov	size, #0x10000
	mov	step, #32
	read_ctr ctr
	teq	ctr, r9
	beq	1f
	mov	r1, ctr, lsr #18		@ size field, 0x400 << [20:18]
	and	r1, r1, #7
	mov	size, #0x400
	mov	size, size, lsl r1
	tst	ctr, #(1 << 14)			@ M: half as much again
	addne	size, size, size, lsr #1
	mov	r1, ctr, lsr #12		@ line length, 8 << [13:12]
	and	r1, r1, #3
	mov	step, #8
	mov	step, step, lsl r1
1:	adr	r0, armv4_cache_flush_by_reads
	bic	r0, r0, #63
2:	ldr	r1, [r0], step
	subs	size, size, step
	bhi	2b
	mov	r1, #0
	iciallu	r1
	invalidate_dcache r1
	drain_write_buffer r1
	mov	pc, lr
	.unreq	size
	.unreq	step
	.unreq	ctr
endfunc armv4_cache_flush_by_reads

/* ARMv5TEJ: test, clean and invalidate until no dirty line is left. */
func armv5_cache_flush_test_clean, .text.cache_dispatch_block
	tst	r4, #1
	movne	pc, lr
1:	test_clean_invalidate_dcache
	bne	1b
	mov	r1, #0
	iciallu	r1
	drain_write_buffer r1
	mov	pc, lr
endfunc armv5_cache_flush_test_clean

/* ARMv6: the I-cache and the write buffer are seen to even with caches off. */
func armv6_cache_flush, .text.cache_dispatch_block
	mov	r1, #0
	tst	r4, #1
	clean_invalidate_dcache r1, eq
	iciallu	r1
	clean_invalidate_ucache r1, eq
	drain_write_buffer r1
	mov	pc, lr
endfunc armv6_cache_flush

/*
 * armv7_cache_flush_range: the whole data cache where the processor has
 * whole-cache operations for a Harvard level 1 cache (ID_MMFR1[19:16]),
 * else every line that overlaps [start, end), by address to the point of
 * coherency. The walk stops at the line holding end - 1 without wrapping
 * around; an end not above the start covers no line. The barriers and the
 * I-cache invalidate run even with r4 bit 0 set.
 */
func armv7_cache_flush_range, .text.cache_dispatch_block
	line	.req r3
	last	.req r11
	mov	r1, #0
	armv7_cp15_barriers_on r2, r1
	tst	r4, #1
	bne	3f
	read_id_mmfr1 r2
	tst	r2, #0xf0000
	clean_invalidate_dcache r1, ne
	bne	3f
	read_ctr r2				@ DminLine: 4 << [19:16] bytes
	mov	r2, r2, lsr #16
	and	r2, r2, #0xf
	mov	line, #4
	mov	line, line, lsl r2
	cmp	last, r0
	bls	3f
	sub	r2, line, #1
	bic	r0, r0, r2			@ first line
	sub	last, last, #1
	bic	last, last, r2			@ line holding end - 1
2:	dccimvac r0
	teq	r0, last
	addne	r0, r0, line
	bne	2b
3:	cp15_dsb r1
	iciallu	r1
	cp15_dsb r1
	cp15_isb r1
	mov	pc, lr
	.unreq	line
	.unreq	last
endfunc armv7_cache_flush_range

/* 526 family: the whole data cache at once. */
func part526_cache_flush, .text.cache_dispatch_block
	tst	r4, #1
	movne	pc, lr
	mov	r1, #0
	clean_invalidate_dcache r1
	iciallu	r1
	drain_write_buffer r1
	mov	pc, lr
endfunc part526_cache_flush

/*
 * mpu940_cache_flush: clean and invalidate every entry by index, segment 7
 * down to 0 and within each index 63 down to 0; that covers every line.
 */
func mpu940_cache_flush, .text.cache_dispatch_block
	tst	r4, #1
	movne	pc, lr
	mov	r1, #(7 << 5)			@ segment in bits 7:5
1:	orr	r2, r1, #(63 << 26)		@ index in bits 31:26
2:	clean_invalidate_dcache_index r2
	subs	r2, r2, #(1 << 26)
	bcs	2b				@ until the index passes 0
	subs	r1, r1, #(1 << 5)
	bcs	1b
	mov	r1, #0
	iciallu	r1
	drain_write_buffer r1
	mov	pc, lr
endfunc mpu940_cache_flush

/* 740 family: invalidate the unified cache. */
func mpu740_cache_flush, .text.cache_dispatch_block
	tst	r4, #1
	movne	pc, lr
	mov	r1, #0
	invalidate_ucache r1
	mov	pc, lr
endfunc mpu740_cache_flush
