/*
 * The UEFI loader's way into the start-up code, taken once, after boot
 * services are gone. The loader has already placed the kernel and built the
 * device tree, so there is no RAM search and no overlap test: clean what has
 * to survive the caches going off, take over or neutralise HYP mode, clean
 * the tree and join the common path at startup_unpack_and_boot.
 */
	.syntax unified
	.arm
	.arch_extension virt
#include "asm_macros.h"
#include "hyp_regs.h"
#include "kernel_entry_contract.h"


/*
 * uefi_handover_entry: called by the UEFI loader with a branch-and-link, in
 * whatever mode, interrupt masks, MMU and cache state the firmware left.
 * In:  r0 = kernel destination (bit 0 clear), r1 = device tree,
 *      r2 = its total size.
 * Out: startup_registers for startup_unpack_and_boot: r4 = kernel
 *      destination, bit 0 set when the MMU was off (own caches and mapping
 *      wanted); r7 = 0xffffffff; r8 = the tree; sp = stack_top; the entry
 *      record in the SPSR of the current mode.
 * The tree's size stays in r6, which the clean routines and the stub keep.
 * Never returns.
 */
func uefi_handover_entry, .text.handover_entry
	mov	r4, r0
	mov	r8, r1
	mov	r6, r2

	/* The routines that switch the caches off and leave for the kernel
	 * must be in memory, not only in the firmware's data cache. */
	ldr	r0, stretch_start_word
1:	add	r0, pc, r0			@ cpu_cache_dispatch
	adr	r1, uefi_handover_entry_end
	bl	cpu_cache_clean_flush

	mrs	r0, cpsr
	msr	spsr_cxsf, r0			@ the entry record
	and	r1, r0, #CPSR_MODE_MASK
	teq	r1, #CPSR_MODE_HYP
	bne	outside_hyp

	read_hsctlr r1
	tst	r1, #HSCTLR_M
	beq	hyp_with_mmu_off

	/* The firmware's HYP mapping stays for the unpacking; our exit
	 * vectors take the final HVC, in the ARM state. */
	bic	r1, r1, #HSCTLR_TE
	write_hsctlr r1
	ldr	r0, hyp_vectors_word
2:	add	r0, pc, r0			@ startup_hyp_vectors
	write_hvbar r0
	isb
	b	clean_tree

	/* Neutral HYP, then SVC with A, I and F masked, as the boot-loader
	 * way does; the record says HYP, so the exit returns to HYP. */
hyp_with_mmu_off:
	mov	r9, r4				@ the stub writes r4
	bl	hyp_stub_install
	mrs	r0, cpsr
	bic	r0, r0, #CPSR_MODE_MASK
	orr	r0, r0, #(CPSR_A_BIT | CPSR_I_BIT | CPSR_F_BIT)
	orr	r0, r0, #CPSR_MODE_SVC
	msr	spsr_cxsf, r0
	adr	r1, 3f
	msr	elr_hyp, r1
	eret
3:	mov	r0, #CPSR_MODE_HYP
	msr	spsr_cxsf, r0			@ the entry record, in SPSR_svc
	orr	r4, r9, #1
	b	clean_tree

outside_hyp:
	read_sctlr r1
	tst	r1, #SCTLR_M
	orreq	r4, r4, #1			@ MMU off: own caches and mapping

	/* With r4 bit 0 set the clean skips its data-cache work. */
clean_tree:
	mov	r0, r8
	add	r1, r8, r6
	bl	cpu_cache_clean_flush

	ldr	r0, stack_top_word
4:	add	r0, pc, r0
	mov	sp, r0				@ stack_top
	mov	r7, #MACHINE_TYPE_UEFI		@ assembles as mvn r7, #0
	b	startup_unpack_and_boot

stretch_start_word:
	.word	cpu_cache_dispatch - (1b + 8)
hyp_vectors_word:
	.word	startup_hyp_vectors - (2b + 8)
stack_top_word:
	.word	stack_top - (4b + 8)
uefi_handover_entry_end:
endfunc uefi_handover_entry
