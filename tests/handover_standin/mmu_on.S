/*
 * The firmware-like translation state the hand-over is tested under: an
 * identity map with the MMU and caches on, at PL1 (short descriptors) or in
 * HYP mode (long descriptors), as UEFI firmware leaves it.
 */
	.syntax unified
	.arm
	.arch_extension virt
#include "asm_macros.h"

#define SCTLR_M (1 << 0)
#define SCTLR_C (1 << 2)
#define SCTLR_I (1 << 12)
#define HSCTLR_TE (1 << 30)
#define DACR_ALL_CLIENT 0x55555555
/* HMAIR0: attribute 0 normal write-back read/write-allocate, 1 device. */
#define HMAIR0_VALUE 0x000004ff
/* HTCR: T0SZ 0 (4 GiB from level 1), walks write-back inner shareable;
 * bits 31 and 23 read as one. */
#define HTCR_VALUE 0x80803500

/*
 * svc_mmu_on(r0 = 16 KiB-aligned first-level table): TTBR0 only, every
 * domain client, TLBs invalidated, then SCTLR.M, .C and .I on.
 * PL1 mode, MMU off. Clobbers: r1.
 */
func svc_mmu_on
	mov	r1, #0
	mcr	p15, 0, r1, c2, c0, 2		@ TTBCR: short descriptors, N = 0
	mcr	p15, 0, r0, c2, c0, 0		@ TTBR0
	ldr	r1, =DACR_ALL_CLIENT
	mcr	p15, 0, r1, c3, c0, 0		@ DACR
	mov	r1, #0
	mcr	p15, 0, r1, c8, c7, 0		@ TLBIALL
	dsb
	isb
	mrc	p15, 0, r1, c1, c0, 0		@ SCTLR
	orr	r1, r1, #(SCTLR_M | SCTLR_C)
	orr	r1, r1, #SCTLR_I
	mcr	p15, 0, r1, c1, c0, 0
	isb
	bx	lr
endfunc svc_mmu_on

/*
 * hyp_mmu_on(r0 = first-level block table, r1 = 1 to set HSCTLR.TE too):
 * HMAIR0, HTCR, HTTBR, HYP TLBs invalidated, then HSCTLR.M, .C and .I on.
 * HYP mode, HYP MMU off. Clobbers: r2, r3.
 */
func hyp_mmu_on
	ldr	r2, =HMAIR0_VALUE
	mcr	p15, 4, r2, c10, c2, 0		@ HMAIR0
	ldr	r2, =HTCR_VALUE
	mcr	p15, 4, r2, c2, c0, 2		@ HTCR
	mov	r3, #0
	mcrr	p15, 4, r0, r3, c2		@ HTTBR
	mcr	p15, 4, r3, c8, c7, 0		@ TLBIALLH
	dsb
	isb
	mrc	p15, 4, r2, c1, c0, 0		@ HSCTLR
	orr	r2, r2, #(SCTLR_M | SCTLR_C)
	orr	r2, r2, #SCTLR_I
	teq	r1, #0
	orrne	r2, r2, #HSCTLR_TE
	mcr	p15, 4, r2, c1, c0, 0
	isb
	bx	lr
endfunc hyp_mmu_on
