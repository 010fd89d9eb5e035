/*
 * The flat section mapping: the first-level table that maps every megabyte
 * to itself, and the MMU switch-on of the pre-ARMv7 families.
 *
 * Called with BL from the enable routines, with the MMU off and no stack;
 * position independent, ARMv4 instructions only.
 */
	.syntax unified
	.arch armv4
	.arm
#include "asm_macros.h"
#include "cp15.h"

#define PAGE_DIRECTORY_SIZE	0x4000
#define WINDOW_SIZE		0x10000000	/* 256 sections */
#define SECTION_SIZE		0x100000
#define SECTION_AP_RW		0xc00		/* AP = 0b11 */
#define SECTION_TYPE		0x02
#define SECTION_UNCACHED	0x12		/* bit 4 (XN) and section, C and B clear */
#define SECTION_B		0x04		/* already in both flag values */

/*
 * mmu_build_section_table: fill the page directory, the 16 KiB-aligned
 * block that ends at or below the kernel destination. Sections in the
 * 256 MiB window from the table's address rounded down to 256 KiB are
 * cacheable, and so are the section this code runs in and the next one
 * (so the switch-on sequence stays mapped cacheable wherever it lies);
 * every other section is uncached and, on ARMv6 and later, execute-never.
 * In:       r4 = kernel destination (bit 0 clear), r6 = section flags
 *           (0x1e before ARMv7, 0xe on ARMv7).
 * Out:      r3 = page directory address.
 * Clobbers: r0, r1, r2, r9, r10, flags.
 */
func mmu_build_section_table, .text.cache_enable_block
	table	.req r3
	base	.req r9
	top	.req r10
	section	.req r1
	sub	table, r4, #PAGE_DIRECTORY_SIZE
	mov	table, table, lsr #14		@ 16 KiB aligned
	mov	table, table, lsl #14
	mov	base, table, lsr #18		@ rounded down to 256 KiB
	mov	base, base, lsl #18
	add	top, base, #WINDOW_SIZE		@ wraps for a base >= 0xf0000000
	orr	r2, r6, #SECTION_TYPE		@ low bits of a window entry
	mov	section, #0
1:	cmp	section, base			@ hi: base <= section < top
	cmphs	top, section
	orr	r0, section, #SECTION_AP_RW
	orrhi	r0, r0, r2
	orrls	r0, r0, #SECTION_UNCACHED
	str	r0, [table, section, lsr #18]
	adds	section, section, #SECTION_SIZE
	bne	1b				@ until it wraps after 0xfff00000

	/* This code's section and, unless it is the last one, the next. */
	mov	section, pc, lsr #20
	mov	section, section, lsl #20
	orr	r2, r6, #SECTION_B
	orr	r0, section, #SECTION_AP_RW
	orr	r0, r0, r2
	str	r0, [table, section, lsr #18]
	adds	section, section, #SECTION_SIZE
	orrcc	r0, section, #SECTION_AP_RW
	orrcc	r0, r0, r2
	strcc	r0, [table, section, lsr #18]
	mov	pc, lr
	.unreq	table
	.unreq	base
	.unreq	top
	.unreq	section
endfunc mmu_build_section_table

/*
 * mmu_turn_on: load TTBR0 and DACR (all domains manager) and write SCTLR
 * with the MMU, data cache and write buffer on. The write, the read-back and
 * the return sit together in one 32-byte line, and the return takes the
 * read-back as an operand (shifted out to zero), so it waits for the write.
 * In:       r0 = SCTLR value prepared by the caller, r3 = page directory.
 * Clobbers: r0, r1.
 */
func mmu_turn_on, .text.cache_enable_block
	orr	r0, r0, #(SCTLR_M | SCTLR_C | SCTLR_W)
	write_ttbr0 r3
	mvn	r1, #0
	write_dacr r1
	b	1f
	.balign	32				@ filler, jumped over
1:	write_sctlr r0
	read_sctlr r0
	sub	pc, lr, r0, lsr #32
endfunc mmu_turn_on
