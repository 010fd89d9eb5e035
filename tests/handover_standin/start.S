/*
 * The hand-over stand-in's entry: QEMU starts the ELF here (-kernel) in
 * Non-secure SVC mode, or in HYP mode with virtualization=on; MMU and
 * caches off.
 */
	.syntax unified
	.arm
	.arch_extension virt
#include "asm_macros.h"
#include "kernel_entry_contract.h"

/*
 * standin_start: own stack, own vectors for both PL1 and HYP, then
 * standin_main, which does not return.
 */
func standin_start, .text.start
	ldr	sp, =standin_stack_top
	ldr	r0, =standin_vectors
	mcr	p15, 0, r0, c12, c0, 0		@ VBAR
	mrs	r0, cpsr
	and	r0, r0, #CPSR_MODE_MASK
	teq	r0, #CPSR_MODE_HYP
	ldreq	r0, =standin_hyp_vectors
	mcreq	p15, 4, r0, c12, c0, 0		@ HVBAR
	isb
	bl	standin_main
1:	b	1b
endfunc standin_start

	.section .bss.standin_stack, "aw", %nobits
	.balign 8
	.space	0x2000
standin_stack_top:
