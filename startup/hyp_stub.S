/*
 * The HYP-mode stub: puts HYP mode into a neutral state while the start-up
 * code works in SVC mode, and answers the two requests SVC-mode code makes
 * with "hvc #0":
 *
 *   r0 = 0: HVBAR = r1, return with r0 = 0
 *   r0 = 1: continue at r1 in HYP mode (bx); no return to the caller
 *   other:  return with r0 = 0x0badca11
 *
 * Every register but r0 keeps its value across a request. All of it is
 * position independent: HVBAR is formed from the program counter.
 */
	.syntax unified
	.arm
	.arch_extension virt
#include "asm_macros.h"
#include "hyp_regs.h"
#include "kernel_entry_contract.h"

	.section .text.hyp_stub, "ax", %progbits
/*
 * hyp_stub_vectors: HVBAR while the stub is installed. Only the HYP trap
 * (an HVC from SVC mode) is answered; every other exception, an HVC from
 * HYP mode included, stops at its slot.
 */
	.balignl 32, 0xe320f000
	.global hyp_stub_vectors
	.type hyp_stub_vectors, %function
hyp_stub_vectors:
	b	.			@ 0x00 not used
	b	.			@ 0x04 undefined instruction
	b	.			@ 0x08 HVC in HYP mode
	b	.			@ 0x0c prefetch abort
	b	.			@ 0x10 data abort
	b	hyp_stub_trap		@ 0x14 HYP trap
	b	.			@ 0x18 IRQ
	b	.			@ 0x1c FIQ
	.size hyp_stub_vectors, . - hyp_stub_vectors
hyp_stub_unknown_request:
	.word	0x0badca11

/*
 * hyp_stub_install: in HYP mode, points HVBAR at hyp_stub_vectors and
 * clears every HYP trap, stage-2 translation and the HYP MMU; outside HYP
 * mode it does nothing.
 * Entered with the HYP MMU off, no stack needed. Called before the boot
 * loader's r1 and r2 are saved, so it writes nothing but r4 and the flags
 * (r4 holds the mode on return).
 * Clobbers: r4, flags.
 */
func hyp_stub_install, .text.hyp_stub
	mrs	r4, cpsr
	and	r4, r4, #CPSR_MODE_MASK
	teq	r4, #CPSR_MODE_HYP
	bxne	lr

	adr	r4, hyp_stub_vectors
	write_hvbar r4

	/* No traps, no stage-2 translation, HYP MMU and caches off, HYP
	 * exceptions in the ARM state, little-endian. */
	mov	r4, #0
	write_hcr r4
	write_hcptr r4
	write_hstr r4
	write_hsctlr r4

	/* Keep the counters PL1 may use; drop the debug and PMU traps and the
	 * HYP counter enable. */
	read_hdcr r4
	and	r4, r4, #HDCR_HPMN_MASK
	write_hdcr r4

	/* CP15 barriers on; instruction set, endian switching and the
	 * write-implies-never bits back to their permissive state. */
	read_sctlr r4
	orr	r4, r4, #SCTLR_CP15BEN
	bic	r4, r4, #(SCTLR_ITD | SCTLR_SED)
	bic	r4, r4, #(SCTLR_WXN | SCTLR_UWXN)
	write_sctlr r4

	/* PL1 must see the real processor's identification. */
	read_midr r4
	write_vpidr r4
	read_mpidr r4
	write_vmpidr r4

	/* With a GIC system-register interface: enable it for PL1 and keep
	 * the virtual CPU interface off, but only if SRE really stuck. */
	read_id_pfr1 r4
	tst	r4, #ID_PFR1_GIC_MASK
	bxeq	lr
	read_icc_hsre r4
	orr	r4, r4, #(ICC_HSRE_SRE | ICC_HSRE_ENABLE)
	write_icc_hsre r4
	isb
	read_icc_hsre r4
	tst	r4, #ICC_HSRE_SRE
	bxeq	lr
	mov	r4, #0
	write_ich_hcr r4
	bx	lr
endfunc hyp_stub_install

/*
 * hyp_stub_trap: slot 0x14 of hyp_stub_vectors, in HYP mode after an HVC
 * from a PL1 mode. r0 = request, r1 = its argument. Changes only r0 (and
 * HVBAR for request 0); the exception return restores the caller's flags.
 */
func hyp_stub_trap, .text.hyp_stub
	teq	r0, #0
	bne	1f
	write_hvbar r1			@ request 0: move the vectors; r0 is 0
	eret
1:	teq	r0, #1
	bxeq	r1			@ request 1: go on in HYP mode
	ldr	r0, hyp_stub_unknown_request
	eret
endfunc hyp_stub_trap

/*
 * hyp_stub_set_vectors: r0 = new HYP vector base (32-byte aligned).
 * From SVC mode: request 0, returns r0 = 0. In HYP mode the HVC is taken at
 * slot 0x08 of the current table instead and does not come back here.
 * Clobbers: r0, r1.
 */
func hyp_stub_set_vectors, .text.hyp_stub
	mov	r1, r0
	mov	r0, #0
	hvc	#0
	bx	lr
endfunc hyp_stub_set_vectors

/*
 * hyp_stub_jump_in_hyp: r0 = address to continue at in HYP mode
 * (request 1). Returns only if the code there makes an exception return;
 * r0 is then whatever that code left in it.
 * Clobbers: r0, r1.
 */
func hyp_stub_jump_in_hyp, .text.hyp_stub
	mov	r1, r0
	mov	r0, #1
	hvc	#0
	bx	lr
endfunc hyp_stub_jump_in_hyp
