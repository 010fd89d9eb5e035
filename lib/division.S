/*
 * Integer division for the ARM run-time ABI, in the ARM state (the
 * compiler's own library routines are Thumb code here). A zero divisor
 * ends in division_by_zero_handler, which halts.
 */
	.syntax unified
	.arm
#include "asm_macros.h"

/*
 * __aeabi_uidiv / __aeabi_uidivmod: unsigned 32-bit division.
 * In:  r0 dividend, r1 divisor.
 * Out: r0 quotient, r1 remainder.
 * Clobbers: r2, r3, r12, flags. No stack.
 */
func __aeabi_uidivmod, .text.division
	.global __aeabi_uidiv
	.type __aeabi_uidiv, %function
__aeabi_uidiv:
	cmp	r1, #0
	beq	division_by_zero_handler
unsigned_divide:
	mov	r2, r0			@ r2: running remainder
	mov	r0, #0			@ r0: quotient
	cmp	r2, r1
	blo	2f
	clz	r3, r1
	clz	r12, r2
	sub	r3, r3, r12		@ r3: how far the divisor is shifted up
	mov	r12, r1, lsl r3
1:	cmp	r2, r12
	subhs	r2, r2, r12
	adc	r0, r0, r0		@ next quotient bit from the carry
	mov	r12, r12, lsr #1
	subs	r3, r3, #1
	bpl	1b
2:	mov	r1, r2
	bx	lr
endfunc __aeabi_uidivmod

/*
 * __aeabi_idiv / __aeabi_idivmod: signed 32-bit division, truncating.
 * In:  r0 dividend, r1 divisor.
 * Out: r0 quotient, r1 remainder (with the dividend's sign).
 * Clobbers: r2, r3, r12, flags. In a section of its own, so that a link
 * that needs unsigned division only leaves it out.
 */
func __aeabi_idivmod, .text.division_signed
	.global __aeabi_idiv
	.type __aeabi_idiv, %function
__aeabi_idiv:
	cmp	r1, #0
	beq	division_by_zero_handler
	push	{r4, r5, r6, lr}
	mov	r4, r0			@ the dividend's sign gives the remainder's
	eor	r5, r0, r1		@ the quotient's sign
	cmp	r0, #0
	rsblt	r0, r0, #0
	cmp	r1, #0
	rsblt	r1, r1, #0
	bl	unsigned_divide
	cmp	r5, #0
	rsblt	r0, r0, #0
	cmp	r4, #0
	rsblt	r1, r1, #0
	pop	{r4, r5, r6, pc}
endfunc __aeabi_idivmod

/* Reached on a zero divisor; never returns. */
func division_by_zero_handler, .text.division
	b	report_division_by_zero
endfunc division_by_zero_handler
