/*
 * The stand-in's exception vectors (VBAR, Secure and Non-secure). The SVC
 * vector emulates the one semihosting call QEMU leaves to the guest in
 * user mode, "enter SVC" (r0 = 0x17, SVC 0x123456); every other exception
 * is reported and ends QEMU with the exit code 10 + its slot number.
 */
	.syntax unified
	.arm
#include "asm_macros.h"
#include "kernel_entry_contract.h"

#define SEMIHOSTING_ENTER_SVC 0x17
#define SVC_SEMIHOSTING_INSTRUCTION 0xef123456

	.section .text.vectors, "ax", %progbits
	.balign 32
	.global standin_vectors
standin_vectors:
	b	unexpected_reset
	b	unexpected_undefined
	b	svc_handler
	b	unexpected_prefetch_abort
	b	unexpected_data_abort
	b	unexpected_hyp_trap
	b	unexpected_irq
	b	unexpected_fiq

/*
 * svc_handler: in SVC mode, lr = the instruction after the SVC.
 * For "enter SVC": returns to the caller in SVC mode with IRQ and FIQ
 * masked and the A bit as the caller had it, r0 = 0, every other register
 * kept. Anything else is reported.
 */
svc_handler:
	cmp	r0, #SEMIHOSTING_ENTER_SVC
	bne	unexpected_svc
	push	{r1}
	ldr	r0, [lr, #-4]
	ldr	r1, =SVC_SEMIHOSTING_INSTRUCTION
	cmp	r0, r1
	pop	{r1}
	bne	unexpected_svc
	mrs	r0, spsr
	bic	r0, r0, #CPSR_MODE_MASK
	orr	r0, r0, #(CPSR_MODE_SVC | CPSR_I_BIT | CPSR_F_BIT)
	msr	spsr_cxsf, r0
	mov	r0, #0
	movs	pc, lr

.macro unexpected name, slot
unexpected_\name:
	mov	r0, #\slot
	b	report_unexpected
.endm
	unexpected reset, 0
	unexpected undefined, 1
	unexpected svc, 2
	unexpected prefetch_abort, 3
	unexpected data_abort, 4
	unexpected hyp_trap, 5
	unexpected irq, 6
	unexpected fiq, 7

/* r0 = slot; lr and SPSR of the exception's mode. Never returns. */
report_unexpected:
	mov	r1, lr
	mrs	r2, spsr
	ldr	sp, =report_stack_top
	bl	report_exception
1:	b	1b

	.section .standin_stack, "aw", %progbits
	.balign 8
	.space	0x400
report_stack_top:
