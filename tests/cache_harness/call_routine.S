/*
 * harness_call(routine, in, out): call a cache or MMU routine with every
 * core register chosen by the caller and record every register it returns
 * with. sp is loaded too (a value outside RAM, so any stack use aborts),
 * and the SPSR. The routine is entered the way the start-up code calls it
 * (a branch and link) and must return to harness_return_point.
 *
 * struct harness_registers { u32 r[13], sp, lr, cpsr, spsr; }
 */
	.syntax unified
	.arch armv4
	.arm
#include "asm_macros.h"

#define REG_SP		52
#define REG_LR		56
#define REG_CPSR	60
#define REG_SPSR	64

func harness_call
	push	{r4-r11, lr}
	str	sp, saved_sp
	str	r2, out_block
	str	r0, routine
	ldr	r0, [r1, #REG_SPSR]
	msr	spsr_cxsf, r0
	ldr	sp, [r1, #REG_SP]
	ldmia	r1, {r0-r12}
	mov	lr, pc
	ldr	pc, routine
	.global	harness_return_point
harness_return_point:
	str	sp, returned_sp
	ldr	sp, out_block
	stmia	sp, {r0-r12}
	str	lr, [sp, #REG_LR]
	mrs	r0, cpsr
	str	r0, [sp, #REG_CPSR]
	mrs	r0, spsr
	str	r0, [sp, #REG_SPSR]
	ldr	r0, returned_sp
	str	r0, [sp, #REG_SP]
	ldr	sp, saved_sp
	pop	{r4-r11, pc}

saved_sp:	.word 0
out_block:	.word 0
routine:	.word 0
returned_sp:	.word 0
endfunc harness_call
