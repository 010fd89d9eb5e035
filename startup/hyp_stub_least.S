/*
 * Minimal HYP hooks until the HYP stub proper is in: nothing to install and
 * no vectors to move. An image entered in HYP mode is not handled yet.
 */
	.syntax unified
	.arm
#include "asm_macros.h"

func hyp_stub_install, .text.hyp_stub
	mov	pc, lr
endfunc hyp_stub_install

func hyp_stub_set_vectors, .text.hyp_stub
	mov	r0, #0
	mov	pc, lr
endfunc hyp_stub_set_vectors

	.section .text.hyp_stub, "ax", %progbits
	.balignl 32, 0xe320f000
	.global hyp_stub_vectors
hyp_stub_vectors:
	.rept 8
	b	.
	.endr
	.word	0x0badca11

	.section .text.hyp_exit_block.1, "ax", %progbits
	.balignl 32, 0xe320f000
	.global startup_hyp_vectors
startup_hyp_vectors:
	b	.
	b	.
	b	.
	b	.
	b	.
	b	jump_to_kernel
	b	.
	b	.
