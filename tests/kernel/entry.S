/*
 * The test kernel's first bytes: a branch over the plan block, then the
 * entry code. Position independent; everything it touches lies inside the
 * kernel's own bytes.
 */
	.syntax unified
	.arm
#include "asm_macros.h"
#include "entry_state.h"
#include "kernel_entry_contract.h"
#include "plan.h"

#define KERNEL_STACK_SIZE 0x1000

/* reg = run-time address of sym, from the program counter. */
.macro pc_address reg, sym
	movw	\reg, #:lower16:(\sym - (9f + 8))
	movt	\reg, #:upper16:(\sym - (9f + 8))
9:	add	\reg, pc, \reg
.endm

/*
 * kernel_entry: entered at the kernel's first byte in any mode, with the MMU
 * and data cache as the image left them.
 * In: r0-r2 as the image passed them.
 * Captures r0-r2, the CPSR, the cycle counter and the CRC32 of the kernel's
 * bytes before it writes any memory (the stack and the capture area are
 * part of those bytes), then calls kernel_main on the kernel's own stack.
 * Never returns.
 */
func kernel_entry, .text.entry
	b	kernel_start
	.word	PLAN_MAGIC
	.word	PLAN_SIZE
	.space	PLAN_SIZE - 8, 0

kernel_start:
	mov	r4, r0
	mov	r5, r1
	mov	r6, r2
	mrs	r7, cpsr
	adr	r9, kernel_entry		@ where the kernel runs

	/* The cycle counter, only when asked for and never in user mode,
	 * where reading it traps. */
	mov	r8, #0
	ldr	r0, [r9, #(PLAN_OFFSET + PLAN_COUNTER_ADDRESS)]
	and	r1, r7, #CPSR_MODE_MASK
	cmp	r1, #CPSR_MODE_USR
	cmpne	r0, #0
	mrcne	p15, 0, r8, c9, c13, 0		@ PMCCNTR

	ldr	r1, [r9, #(PLAN_OFFSET + PLAN_KERNEL_SIZE)]
	cmp	r1, #4				@ an unfilled plan: no bytes
	movlo	r1, #4
	sub	r1, r1, #4			@ all but the CRC word
	mov	r0, r9
	bl	crc32_compute
	mov	r10, r0

	pc_address r11, kernel_entry_state
	stm	r11, {r4-r10}
	pc_address r0, kernel_stack_top
	mov	sp, r0
	mov	r0, r11
	add	r1, r9, #PLAN_OFFSET
	bl	kernel_main
1:	b	1b
endfunc kernel_entry

	.section .data.entry_state, "aw", %progbits
	.balign 4
kernel_entry_state:
	.space	ENTRY_STATE_SIZE

	.section .kernel_stack, "aw", %progbits
	.balign 8
	.space	KERNEL_STACK_SIZE
kernel_stack_top:
