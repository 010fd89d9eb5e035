/*
 * Exception vectors of the cache harness. Every exception is a failure the
 * driver must see (an undefined instruction or an abort inside an operation
 * under test), so each vector reports where it was taken and exits - except
 * data aborts while the harness counts them on purpose (the reads of the
 * clean by displacement, placed to run off the end of RAM).
 */
	.syntax unified
	.arch armv4
	.arm
#include "asm_macros.h"

#define MODE_UND	0xdb	/* with IRQ and FIQ masked */
#define MODE_ABT	0xd7
#define MODE_SVC	0xd3

	.section .vectors, "ax", %progbits
	b	harness_reset
	b	undefined_entry
	b	svc_entry
	b	prefetch_abort_entry
	b	data_abort_entry
	b	unused_entry
	b	irq_entry
	b	fiq_entry

func harness_reset
	msr	cpsr_c, #MODE_UND
	ldr	sp, =und_stack_top
	msr	cpsr_c, #MODE_ABT
	ldr	sp, =abt_stack_top
	msr	cpsr_c, #MODE_SVC
	ldr	sp, =svc_stack_top
	bl	harness_main			@ exits through semihosting
	b	.
endfunc harness_reset

/* r0 = trap kind, r1 = address of the instruction that trapped. */
.macro trap kind, lr_offset
	mov	r0, #\kind
	sub	r1, lr, #\lr_offset
	b	report_trap
.endm

func undefined_entry
	trap	1, 4
endfunc undefined_entry

func svc_entry
	trap	2, 4
endfunc svc_entry

func prefetch_abort_entry
	trap	3, 4
endfunc prefetch_abort_entry

func data_abort_entry
	push	{r0, r1}
	ldr	r0, =data_abort_counter
	ldr	r1, [r0]			@ counting?
	cmp	r1, #0
	ldrne	r1, [r0, #4]
	addne	r1, r1, #1
	strne	r1, [r0, #4]
	pop	{r0, r1}
	subsne	pc, lr, #4			@ resume after the load
	trap	4, 8
endfunc data_abort_entry

func unused_entry
	trap	5, 4
endfunc unused_entry

func irq_entry
	trap	6, 4
endfunc irq_entry

func fiq_entry
	trap	7, 4
endfunc fiq_entry
