/*
 * Entry of the bare-decode benchmark on -M none: a stack, the PMU cycle
 * counter on (one count per guest instruction under -icount shift=0), then
 * bench_main.
 */
	.syntax unified
	.arm
	.section .text.start, "ax", %progbits
	.global _start
_start:
	ldr	sp, =bench_stack_top
	mrc	p15, 0, r0, c9, c12, 0		@ PMCR
	orr	r0, r0, #0x7			@ enable, reset counters
	mcr	p15, 0, r0, c9, c12, 0
	mov	r0, #0x80000000
	mcr	p15, 0, r0, c9, c12, 1		@ PMCNTENSET: cycle counter
	bl	bench_main
1:	b	1b

	.global read_cycle_counter
	.type read_cycle_counter, %function
read_cycle_counter:
	mrc	p15, 0, r0, c9, c13, 0		@ PMCCNTR
	bx	lr

	.global semihosting_call
	.type semihosting_call, %function
semihosting_call:
	svc	0x123456
	bx	lr

	.bss
	.balign 8
	.space	0x4000
bench_stack_top:
