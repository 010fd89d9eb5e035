/*
 * The stand-in's reset entry: QEMU starts here (-device loader sets the
 * PC) in Secure SVC mode with the MMU and caches off.
 */
	.syntax unified
	.arm
#include "asm_macros.h"

/*
 * standin_start: own stack and vectors, the memory and counter set-up of
 * prepare_boot, then enter_image. Never returns.
 */
func standin_start, .text.start
	ldr	sp, =standin_stack_top
	ldr	r0, =standin_vectors
	mcr	p15, 0, r0, c12, c0, 0		@ VBAR
	isb
	bl	prepare_boot
	b	enter_image
endfunc standin_start

	.section .standin_stack, "aw", %progbits
	.balign 8
	.space	0x1000
	.global standin_stack_top
standin_stack_top:
