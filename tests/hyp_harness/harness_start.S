/*
 * The harness's entry and its one mode switch. QEMU enters the raw binary
 * at its first byte in HYP mode (-M virt,virtualization=on).
 */
	.syntax unified
	.arm
	.arch_extension virt
#include "asm_macros.h"
#include "kernel_entry_contract.h"

/* _start: zero .bss, set the stack, run harness_main. */
func _start, .text.start
	ldr	r0, =__bss_start
	ldr	r1, =__bss_end
	mov	r2, #0
1:	cmp	r0, r1
	strlo	r2, [r0], #4
	blo	1b
	ldr	sp, =main_stack_top
	bl	harness_main
2:	b	2b
endfunc _start

/*
 * drop_to_svc: from HYP mode to SVC with A, I and F masked, returning to
 * the caller on the same stack. HYP mode (which has no banked lr) keeps a
 * stack of its own for the catchers.
 */
func drop_to_svc
	mov	r0, sp
	mov	r1, lr
	ldr	sp, =hyp_stack_top
	mrs	r2, cpsr
	bic	r2, r2, #CPSR_MODE_MASK
	orr	r2, r2, #(CPSR_MODE_SVC | CPSR_I_BIT | CPSR_F_BIT)
	orr	r2, r2, #CPSR_A_BIT
	msr	spsr_cxsf, r2
	adr	r2, 1f
	msr	elr_hyp, r2
	eret
1:	mov	sp, r0
	bx	r1
endfunc drop_to_svc

	.section .bss.stacks, "aw", %nobits
	.balign 8
	.space	8192
main_stack_top:
	.space	2048
hyp_stack_top:
