/*
 * The stand-in's exception vectors, PL1 (VBAR) and HYP (HVBAR). The image
 * under test should raise none of these exceptions into the stand-in: each
 * is reported and ends QEMU with 10 + its slot (PL1) or 20 + its slot (HYP).
 * An HVC that reaches standin_hyp_vectors, for one, means the image did not
 * install its own HYP vectors.
 */
	.syntax unified
	.arm
#include "asm_macros.h"

#define PL1_EXIT_BASE 10
#define HYP_EXIT_BASE 20

	.section .text.vectors, "ax", %progbits
	.balign 32
	.global standin_vectors
standin_vectors:
	.irp slot, 0, 1, 2, 3, 4, 5, 6, 7
	b	pl1_slot_\slot
	.endr

	.balign 32
	.global standin_hyp_vectors
standin_hyp_vectors:
	.irp slot, 0, 1, 2, 3, 4, 5, 6, 7
	b	hyp_slot_\slot
	.endr

	.irp slot, 0, 1, 2, 3, 4, 5, 6, 7
pl1_slot_\slot:
	mov	r0, #(PL1_EXIT_BASE + \slot)
	b	report_unexpected
hyp_slot_\slot:
	mov	r0, #(HYP_EXIT_BASE + \slot)
	b	report_unexpected
	.endr

/* r0 = exit code; lr as the exception left it. Never returns. */
report_unexpected:
	mov	r1, lr
	ldr	sp, =report_stack_top
	bl	report_exception
1:	b	1b

	.section .bss.report_stack, "aw", %nobits
	.balign 8
	.space	0x400
report_stack_top:
