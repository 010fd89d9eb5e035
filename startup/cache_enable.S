/*
 * Switching the caches on, by processor family: the cpu_cache_enable entry
 * and the enable routines that cpu_cache_op_table's enable slots reach.
 *
 * Every routine here runs with the MMU and data cache off, interrupts
 * masked and no stack; it is position independent and touches no memory but
 * the page directory. Pre-ARMv7 processors run them too: no BX, returns by
 * `mov pc, ...`.
 */
	.syntax unified
	.arch armv4
	.arm
#include "asm_macros.h"
#include "cp15.h"
#include "cache_op_table.h"

/* Section descriptor flags (bits 4:0) for mmu_build_section_table. */
#define SECTION_FLAGS_PRE_V7	0x1e	/* section, B, C and bit 4 */
#define SECTION_FLAGS_V7	0x0e	/* section, B, C; XN clear */

/*
 * cpu_cache_enable: caches on and, on the MMU families, the flat section
 * mapping; on the protection-unit families one region over all 4 GiB.
 * In:       r4 = kernel destination, bit 0 clear; the MMU families write the
 *           page directory into the 16 KiB below it.
 * Clobbers: r0-r3, r6, r9-r12, lr, flags.
 * Keeps:    r4, r5, r7, r8, sp.
 */
func cpu_cache_enable, .text.cache_enable_block
	mov	r3, #CACHE_SLOT_ENABLE
	b	cpu_cache_dispatch
endfunc cpu_cache_enable

/*
 * armv6_mmu_cache_enable: ARMv6 without the CPUID scheme. Alignment faults
 * off and the unaligned access model on, then the ARMv4 sequence.
 */
func armv6_mmu_cache_enable, .text.cache_enable_block
	read_sctlr r0
	bic	r0, r0, #SCTLR_A
	orr	r0, r0, #SCTLR_U
	write_sctlr r0
	/* falls through */
endfunc armv6_mmu_cache_enable

/*
 * armv4_mmu_cache_enable: ARMv4, ARMv5 and ARMv6 MMU processors.
 * The return address waits in r12 across the two calls.
 */
func armv4_mmu_cache_enable, .text.cache_enable_block
	mov	r12, lr
	mov	r6, #SECTION_FLAGS_PRE_V7
	bl	mmu_build_section_table		@ r3 = page directory
	mov	r2, #0
	drain_write_buffer r2
	tlbiall	r2
	read_sctlr r0
	orr	r0, r0, #(SCTLR_P | SCTLR_D)
	orr	r0, r0, #(SCTLR_I | SCTLR_RR)
	bl	mmu_turn_on			@ keeps r2
	tlbiall	r2
	mov	pc, r12
endfunc armv4_mmu_cache_enable

/*
 * part526_mmu_cache_enable: both caches are invalidated before the switch-on,
 * and only the I-cache bit is set besides M, C and W.
 */
func part526_mmu_cache_enable, .text.cache_enable_block
	mov	r12, lr
	mov	r6, #SECTION_FLAGS_PRE_V7
	bl	mmu_build_section_table		@ r3 = page directory
	mov	r2, #0
	invalidate_idcache r2
	drain_write_buffer r2
	tlbiall	r2
	read_sctlr r0
	orr	r0, r0, #SCTLR_I
	bl	mmu_turn_on			@ keeps r2
	tlbiall	r2
	mov	pc, r12
endfunc part526_mmu_cache_enable

/*
 * armv7_mmu_cache_enable: the CPUID scheme (ARMv7, and ARMv6 processors
 * that use it). Without a virtual memory system (ID_MMFR0[3:0] = 0, a
 * protection-unit processor) only the caches go on: no page directory, and
 * TTBR0, TTBCR, DACR and SCTLR.M are left alone. It loads the translation
 * registers itself rather than through mmu_turn_on, since DACR and TTBCR
 * differ from the older families'.
 * r11 holds ID_MMFR0[3:0] (non-zero: VMSA) across the table build.
 */
func armv7_mmu_cache_enable, .text.cache_enable_block
	mov	r12, lr
	mov	r2, #0
	armv7_cp15_barriers_on r0, r2
	read_id_mmfr0 r11
	ands	r11, r11, #0xf
	movne	r6, #SECTION_FLAGS_V7
	blne	mmu_build_section_table		@ r3 = page directory
	mov	r2, #0
	cp15_dsb r2
	cmp	r11, #0				@ flags: ne for VMSA, to the end
	tlbiall	r2, ne
	read_sctlr r0
	bic	r0, r0, #(SCTLR_TRE | SCTLR_A)
	orr	r0, r0, #(SCTLR_C | SCTLR_W | SCTLR_P | SCTLR_CP15BEN)
	orr	r0, r0, #(SCTLR_I | SCTLR_RR)
	orr	r0, r0, #SCTLR_U
	orrne	r0, r0, #SCTLR_M
	beq	1f
	/* Short descriptors (EAE off), walks through TTBR0 only (N = 0, PD0 off). */
	read_ttbcr r1
	bic	r1, r1, #0x80000000
	bic	r1, r1, #0x17
	write_ttbr0 r3
	mvn	r9, #2				@ domain 0 client, 1-15 manager
	write_dacr r9
	write_ttbcr r1
1:	cp15_isb r2
	write_sctlr r0
	read_sctlr r0
	cp15_isb r2
	mov	pc, r12
endfunc armv7_mmu_cache_enable

/*
 * mpu940_cache_enable: region 7 over all 4 GiB, cacheable, bufferable and
 * fully accessible on both sides, then protection unit and caches on.
 */
func mpu940_cache_enable, .text.cache_enable_block
	mov	r0, #0x3f			@ base 0, size 4 GiB, enabled
	write_mpu_region7_data r0
	write_mpu_region7_insn r0
	mov	r0, #0x80			@ region 7
	write_mpu_cacheable_data r0
	write_mpu_cacheable_insn r0
	write_mpu_bufferable r0
	mov	r0, #0xc000			@ region 7 full access
	write_mpu_access_insn r0
	write_mpu_access_data r0
	mov	r0, #0
	drain_write_buffer r0
	iciallu	r0
	invalidate_dcache r0
	read_sctlr r0
	orr	r0, r0, #(SCTLR_M | SCTLR_C | SCTLR_W | SCTLR_D)
	orr	r0, r0, #SCTLR_I
	write_sctlr r0
	mov	r0, #0
	iciallu	r0
	invalidate_dcache r0
	mov	pc, lr
endfunc mpu940_cache_enable

/*
 * mpu740_cache_enable: the same with one unified cache and one set of
 * region registers.
 */
func mpu740_cache_enable, .text.cache_enable_block
	mov	r0, #0x3f			@ base 0, size 4 GiB, enabled
	write_mpu_region7_data r0
	mov	r0, #0x80			@ region 7
	write_mpu_cacheable_data r0
	write_mpu_bufferable r0
	mov	r0, #0xc000			@ region 7 full access
	write_mpu_access_data r0
	mov	r0, #0
	invalidate_ucache r0
	read_sctlr r0
	orr	r0, r0, #(SCTLR_M | SCTLR_C | SCTLR_W)
	write_sctlr r0
	mov	r0, #0
	invalidate_ucache r0
	mov	pc, lr
endfunc mpu740_cache_enable
