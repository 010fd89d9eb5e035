/*
 * The HYP exit: the vector table through which an image entered in HYP
 * mode finally enters the kernel in HYP mode. Both pieces lie in the stretch
 * that the hand-over entry cleans from the data cache, around
 * jump_to_kernel, since they run while the caches go off.
 */
	.syntax unified
	.arm
	.arch_extension virt
#include "asm_macros.h"
#include "hyp_regs.h"

/*
 * startup_hyp_vectors: HVBAR for the last step. An HVC from SVC mode (HYP
 * trap) goes straight to jump_to_kernel; an HVC in HYP mode (hand-over with
 * the HYP MMU on) first switches the HYP MMU and data cache off. Every other
 * exception stops at its slot.
 */
	.section .text.hyp_exit_block.1, "ax", %progbits
	.balignl 32, 0xe320f000
	.global startup_hyp_vectors
	.type startup_hyp_vectors, %function
startup_hyp_vectors:
	b	.			@ 0x00 not used
	b	.			@ 0x04 undefined instruction
	b	hyp_mmu_off_and_jump	@ 0x08 HVC in HYP mode
	b	.			@ 0x0c prefetch abort
	b	.			@ 0x10 data abort
	b	jump_to_kernel		@ 0x14 HYP trap
	b	.			@ 0x18 IRQ
	b	.			@ 0x1c FIQ
	.size startup_hyp_vectors, . - startup_hyp_vectors

/*
 * hyp_mmu_off_and_jump: slot 0x08 of startup_hyp_vectors, in HYP mode.
 * Clears HSCTLR.M and HSCTLR.C, leaves the instruction cache and every
 * other bit as they are, and goes on to jump_to_kernel with r4, r7 and r8
 * as they came.
 * Clobbers: r0.
 */
func hyp_mmu_off_and_jump, .text.hyp_exit_block.3
	read_hsctlr r0
	bic	r0, r0, #(HSCTLR_M | HSCTLR_C)
	write_hsctlr r0
	isb
	b	jump_to_kernel
endfunc hyp_mmu_off_and_jump
