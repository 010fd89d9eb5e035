/*
 * Reset and exception vectors of the division harness. QEMU enters at 0 in
 * SVC with the MMU off. Any exception is a failure the driver must see:
 * each vector reports its number and return address, and the harness exits.
 */
	.syntax unified
	.arm
#include "asm_macros.h"

	.section .vectors, "ax", %progbits
	.global harness_reset
harness_reset:
	b	reset
	.irp number, 1, 2, 3, 4, 5, 6, 7
	b	exception_\number
	.endr

	.irp number, 1, 2, 3, 4, 5, 6, 7
exception_\number:
	mov	r0, #\number
	b	exception_taken
	.endr

/* r0 = vector number; reports from SVC, whose stack is the harness's. */
exception_taken:
	mov	r1, lr
	msr	cpsr_c, #0xd3			@ SVC, IRQ and FIQ masked
	ldr	sp, =harness_stack_top
	b	report_exception

func reset
	ldr	sp, =harness_stack_top
	bl	harness_main			@ exits through semihosting
	b	.
endfunc reset
