/*
 * call_division: calls one division entry as compiled code does, with the
 * registers the procedure-call standard makes it keep (r4-r11, sp) set to
 * known values, and records what came back.
 * In:  r0 entry, r1 dividend, r2 divisor, r3 result block.
 * Out: the block holds {r0, r1, kept}; kept is 1 when r4-r11 and sp came
 *      back unchanged, else 0.
 * Clobbers: r0-r3, r12, flags.
 */
	.syntax unified
	.arm
#include "asm_macros.h"

/* A value per kept register that no division result is likely to leave. */
#define KEPT_VALUE(reg) (0x5a000000 | ((reg) << 16) | ((reg) << 8) | (reg))

func call_division
	push	{r3-r11, lr}			@ r3: the block, read back after the call
	ldr	r3, =stack_before_call
	str	sp, [r3]
	mov	r12, r0
	mov	r0, r1
	mov	r1, r2
	.irp reg, 4, 5, 6, 7, 8, 9, 10, 11
	ldr	r\reg, =KEPT_VALUE(\reg)
	.endr
	blx	r12
	mov	r3, #1
	.irp reg, 4, 5, 6, 7, 8, 9, 10, 11
	ldr	r2, =KEPT_VALUE(\reg)
	cmp	r\reg, r2
	movne	r3, #0
	.endr
	ldr	r2, =stack_before_call
	ldr	r2, [r2]
	cmp	sp, r2
	movne	r3, #0
	mov	sp, r2				@ a lost sp still gets the harness back
	ldr	r2, [sp]
	stm	r2, {r0, r1, r3}
	pop	{r3-r11, pc}
endfunc call_division

	.section .bss.stack_before_call, "aw", %nobits
	.balign 4
stack_before_call:
	.space	4
